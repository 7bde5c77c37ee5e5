#pragma once
// The file common dialog. Set the properties, call ShowOpen (an existing file) or ShowSave (a
// file that may not exist yet); afterwards FileName holds the chosen file. A cancel leaves
// FileName as it was, or raises error 32755 with CancelError.
#include <string>

namespace qvkm {

class FileDialog {
public:
    // Flags (combined with |).
    static constexpr int ReadOnlyChecked = 0x1;
    static constexpr int OverwritePrompt = 0x2;
    static constexpr int HideReadOnly = 0x4;
    static constexpr int NoChangeDir = 0x8;
    static constexpr int PathMustExist = 0x800;
    static constexpr int FileMustExist = 0x1000;

    explicit FileDialog(std::string name = "CommonDialog1") : name_(std::move(name)) {}
    const std::string& name() const { return name_; }

    const std::string& DialogTitle() const { return dialogTitle_; }
    void setDialogTitle(std::string t) { dialogTitle_ = std::move(t); }
    // "Description|*.ext|Other|*.a;*.b": description and pattern pairs.
    const std::string& Filter() const { return filter_; }
    void setFilter(std::string f) { filter_ = std::move(f); }
    // The pair shown first, from 1 (0 is taken as 1).
    int FilterIndex() const { return filterIndex_; }
    void setFilterIndex(int i) { filterIndex_ = i; }
    const std::string& FileName() const { return fileName_; }
    void setFileName(std::string f) { fileName_ = std::move(f); }
    // The chosen file's name without its folder.
    const std::string& FileTitle() const { return fileTitle_; }
    void setFileTitle(std::string t) { fileTitle_ = std::move(t); }
    const std::string& InitDir() const { return initDir_; }
    void setInitDir(std::string d) { initDir_ = std::move(d); }
    int Flags() const { return flags_; }
    void setFlags(int f) { flags_ = f; }
    bool CancelError() const { return cancelError_; }
    void setCancelError(bool v) { cancelError_ = v; }

    // Shows the dialog through Host::current(). Returns false when the user cancelled (only
    // without CancelError; with it, a cancel raises error 32755).
    bool ShowOpen();
    // The same as a Save dialog: a name of a file that does not exist is accepted; an existing
    // file is accepted without an overwrite question unless OverwritePrompt is set.
    bool ShowSave();
    // True while the dialog is shown by ShowSave.
    bool SaveStyle() const { return saveStyle_; }

private:
    std::string name_;
    std::string dialogTitle_;
    std::string filter_;
    int filterIndex_ = 0;
    std::string fileName_;
    std::string fileTitle_;
    std::string initDir_;
    int flags_ = 0;
    bool cancelError_ = false;
    bool saveStyle_ = false;
    bool show(bool save);
};

} // namespace qvkm
