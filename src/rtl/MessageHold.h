// Holding message pumping off: while any hold lasts, ProcessMessages does
// nothing and SleepWithMessages waits without handling events, so no nested
// paint starts inside an active painter (paint-time script handlers).
#pragma once

namespace rtl {

void HoldMessages();
void ReleaseMessages();
bool MessagesHeld();
// How many ProcessMessages calls are running now.
int PumpDepth();

} // namespace rtl
