#pragma once

// Where a COM program keeps its data: DOS loads the image at 100h of one segment, and the
// start-up code either leaves DS there (a tiny-model program) or moves it a number of paragraphs
// up, behind the code (bcc's "MOV DX,CS / ADD DX,n / MOV DS,DX").

#include <cstdint>
#include <optional>
#include <string_view>

namespace dw::fix {

// The data-segment address of the image's first byte; nullopt where the start-up code sets DS
// in a way this does not follow.
std::optional<std::int64_t> ComDataAddress(std::string_view image);

} // namespace dw::fix
