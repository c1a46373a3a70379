#pragma once

#include <string>
#include <string_view>

namespace tessellon {

// The content type for the extension of `name` (the text after its last "."); "text/html" for
// any other extension or none.
std::string_view content_type_for_extension(std::string_view name);

// The content type under which a file is served for the requested `name`: ".svg" names by
// extension; otherwise a recognised file signature in `body`; otherwise by extension.
std::string content_type_for(std::string_view name, std::string_view body);

}  // namespace tessellon
