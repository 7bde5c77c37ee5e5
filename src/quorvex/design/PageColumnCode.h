#pragma once
// The property page of ColumnCode: PageColumnSelect with a second dictionary field. The
// column stores a numeric code in its data field (only numeric fields are offered) and shows
// the text the directory table pairs with it: the directory field holding the code
// (DirFldCode, numeric fields only) and the one holding the text (DirFldString, any field).
// Applying gives the data field the type and size of the directory's code field.
#include "quorvex/design/PageColumnSelect.h"

namespace qvkm {

class PageColumnCode : public PageColumnSelect {
public:
    PageColumnCode();
    ~PageColumnCode() override;

    // Byte, Integer, Long, Single, Double and the engine's numeric, decimal and float types
    // (19, 20, 21); not Currency.
    static bool isNumericType(int typeCode);

    Label lblCodeFieldCaption{"lblCodeFieldCaption"};
    ComboBox cboCodeField{"cboCodeField"};
    Label lblCodeField{"lblCodeField"};

protected:
    bool offeredAsDataField(const Field& f) const override;
    void clearDirectoryFields() override;
    void listDirectoryFields(Recordset& directory) override;
    void loadDirectoryFields(DirectoryColumn& c) override;
    std::shared_ptr<Field> structureField() override;
    void applyDirectory(DirectoryColumn& c) override;
    void loadStepDone() override;
    bool dictionaryLinkChanged(DirectoryColumn& c) const override;
    std::vector<std::string> directoryFieldTexts() const override;
    void showDirectoryFieldTexts(const std::vector<std::string>& texts) override;
};

} // namespace qvkm
