/*
 * ShowOpen and ShowSave share show, which marks the save style only while the host displays the
 * dialog and turns a cancel into false or error CancelSelected.
 */
#include "quorvex/host/FileDialog.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Host.h"

namespace qvkm {

bool FileDialog::ShowOpen() { return show(false); }

bool FileDialog::ShowSave() { return show(true); }

bool FileDialog::show(bool save)
{
    saveStyle_ = save;
    const bool chosen = Host::current().showFileDialog(*this);
    saveStyle_ = false;
    if (chosen)
        return true;
    if (cancelError_)
        raise(err::CancelSelected);
    return false;
}

} // namespace qvkm
