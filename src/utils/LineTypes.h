// The kind of each printed line; it chooses the line's colour. Values 0 to 22
// are also script constants.
#pragma once

#include <cstdint>

enum TLineType : uint8_t {
    ltAction,
    ltCTCP,
    ltHighlight,
    ltInfo,
    ltInfo2,
    ltInvite,
    ltJoin,
    ltKick,
    ltMode,
    ltNick,
    ltNormal,
    ltNotice,
    ltNotify,
    ltOther,
    ltOwn,
    ltPart,
    ltQuit,
    ltTopic,
    ltWallops,
    ltWhois,
    ltServer,
    ltError,
    ltDCC,
    ltInfo3,
    ltSnippet,
};
