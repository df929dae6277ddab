// Script unit "StdCtrls": group boxes, labels, edits, memos, combo boxes,
// buttons, check boxes, radio buttons, list boxes, scroll bars and static
// texts, their constants and the draw, measure and scroll event types.
#pragma once

class TRAI2Adapter;

void RegisterStdCtrlsBindings(TRAI2Adapter& adapter);
