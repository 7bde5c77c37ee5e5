/*
 * Helpers of the link protocol that reach other controls through as<> and treat a control lacking
 * an interface as absent.
 */
#include "quorvex/link/Protocol.h"

#include "quorvex/link/ErrorReporting.h"
#include "quorvex/host/Form.h"

namespace qvkm {

std::string cntTypeOf(Extender& e)
{
    try {
        return as<QvControl>(e).QVCntType();
    } catch (const Error&) {
        return {};
    }
}

void BroadcastInitBounds(ParentControls& controls)
{
    for (int i = 0; i < controls.Count(); ++i) {
        try {
            as<QvControl>(controls.Item(i)).InitBounds();
        } catch (const Error& e) {
            if (e.number() != err::MemberNotSupported)
                throw;
        }
    }
}

void StartUpLinks(ParentControls& controls)
{
    try {
        BroadcastInitBounds(controls);
    } catch (const Error&) {
        // An error after an earlier report is swallowed.
        if (!configErrorReported())
            throw;
    }
}

} // namespace qvkm
