/*
 * Keeps the state of a conversation whose link never comes up, so callers take their ordinary
 * no-server path.
 */
#include "platform/Dde.h"

namespace platform {

bool DdeAvailable() { return false; }

bool TDdeClientConv::SetLink(const std::string& Service, const std::string& Topic)
{
    // The requested names are stored even though linking fails, so Service() and Topic() report
    // the latest attempt.
    CloseLink();
    service_ = Service;
    topic_ = Topic;
    linked_ = DdeAvailable();
    return linked_;
}

bool TDdeClientConv::PokeData(const std::string&, const std::string&) { return false; }

std::string TDdeClientConv::RequestData(const std::string&) { return std::string(); }

bool TDdeClientConv::ExecuteMacro(const std::string&, bool) { return false; }

void TDdeClientConv::CloseLink() { linked_ = false; }

} // namespace platform
