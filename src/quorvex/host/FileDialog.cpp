#include "quorvex/host/FileDialog.h"

#include "quorvex/base/Error.h"
#include "quorvex/host/Host.h"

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
