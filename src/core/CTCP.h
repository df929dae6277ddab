// CTCP requests: the router of requests inside PRIVMSG texts, the automatic
// replies, and the pacing of those replies so that a flood of requests
// cannot make the server drop the connection for excess flood.
#pragma once

#include <cstdint>
#include <string>

#include "core/RateLimit.h"

class TServer;

// At most Burst automatic replies within any WindowMs milliseconds; the
// rest are dropped.
class TCtcpReplyLimiter : public TRateLimit<4, 10000> {};

// The text of the automatic reply to a request of Kind (upper case); empty
// when the kind gets none.
std::string CtcpAutoReplyText(TServer& Server, const std::string& Kind, const std::string& Params);
// Sends the automatic reply to Nick, paced by the session's limiter. A
// request holding CR, LF or NUL is never answered: one line stays one line.
void CtcpAutoReply(TServer& Server, const std::string& Nick, const std::string& Kind,
                   const std::string& Params);
