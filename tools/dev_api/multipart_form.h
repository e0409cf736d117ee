// The parts of a "multipart/form-data" body, in the order they came: each
// with its form name, its file name when it has one, its content type and
// its bytes.
#ifndef TOOLS_DEV_API_MULTIPART_FORM_H_
#define TOOLS_DEV_API_MULTIPART_FORM_H_

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

struct FormPart {
  std::string name;
  std::optional<std::string> filename;
  std::string content_type;
  std::string data;
};

// |content_type| is the request's header value, which names the boundary.
// None when it is not a form or the body does not follow its boundary.
std::optional<std::vector<FormPart>> ParseMultipartForm(std::string_view content_type,
                                                        std::string_view body);

}  // namespace devserver

#endif  // TOOLS_DEV_API_MULTIPART_FORM_H_
