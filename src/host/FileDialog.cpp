/*
 * Shows the host's open dialog; cancelling returns false, or raises CancelSelected when
 * cancelError_ is set.
 */
#include "host/FileDialog.h"

#include "foundation/Error.h"
#include "host/Host.h"

namespace qvkm {

bool FileDialog::ShowOpen()
{
    if (Host::current().showFileDialog(*this))
        return true;
    if (cancelError_)
        raise(err::CancelSelected);
    return false;
}

} // namespace qvkm
