#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "net/protocol.h"

// What two games must agree on before they race together, and the names players give
// themselves.
namespace pitlane::net {

// The game's version text as peers compare it.
std::string GameVersion();

// A hash of every track scene of `tracks` and of every car template under `contentRoot`
// ("track NAME", "car NAME"), sorted by name.
std::vector<ContentDigest> ContentDigests(const std::filesystem::path& contentRoot,
                                          const std::vector<std::string>& tracks);

// Why a client saying `hello` cannot join a server of `game` and `content` racing `track`; empty
// when it can. The reason names the difference in the joining player's words.
std::string JoinRefusal(const Hello& hello, std::string_view game,
                        const std::vector<ContentDigest>& content, std::string_view track);

// A player's name as shown to everyone: letters, digits, spaces, "_", "-" and "." (anything else,
// markup and control bytes among it, is dropped), runs of spaces made one, trimmed, at most
// kMaxNameBytes bytes; "Player N" (N the slot + 1) when nothing is left.
std::string SanitizeName(std::string_view raw, int slot);

}  // namespace pitlane::net
