/*
 * Splits a multipart/form-data body into parts, each with a name, data and, where sent, a file
 * name and content type. The boundary comes from the Content-Type header; the parser then steps
 * from delimiter to delimiter and copies what lies between. It is all or nothing: a malformed
 * part, or a body without its closing delimiter, yields no result even when earlier parts were
 * good.
 */
#include "tools/dev_api/multipart_form.h"

#include <algorithm>
#include <cctype>

namespace devserver {
namespace {

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 can be as plain char.
std::string LowerFormText(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view TrimFormText(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The value of |parameter| in a header value such as
// `form-data; name="files"; filename="a.qlog"`, quotes removed.
std::optional<std::string> Parameter(std::string_view value, std::string_view parameter) {
  // The text before the first ";" is the main value and is skipped. Keys are lowered before
  // comparing, so callers pass the parameter name in lower case.
  size_t i = value.find(';');
  while (i != std::string_view::npos) {
    size_t eq = value.find('=', i + 1);
    if (eq == std::string_view::npos) return std::nullopt;
    std::string key = LowerFormText(TrimFormText(value.substr(i + 1, eq - i - 1)));
    size_t start = eq + 1;
    while (start < value.size() && (value[start] == ' ' || value[start] == '\t')) ++start;
    std::string found;
    if (start < value.size() && value[start] == '"') {
      size_t close = value.find('"', start + 1);
      if (close == std::string_view::npos) return std::nullopt;
      found = std::string(value.substr(start + 1, close - start - 1));
      // The search resumes at the closing quote, so a ";" inside quotes does not split the value:
      // `name="a;b"` gives a;b.
      i = value.find(';', close);
    } else {
      i = value.find(';', start);
      // Without a further ";" the length stays npos and substr takes the rest.
      found = std::string(
          TrimFormText(value.substr(start, i == std::string_view::npos ? i : i - start)));
    }
    if (key == parameter) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<FormPart>> ParseMultipartForm(std::string_view content_type,
                                                        std::string_view body) {
  size_t semicolon = content_type.find(';');
  if (LowerFormText(TrimFormText(content_type.substr(0, semicolon))) != "multipart/form-data")
    return std::nullopt;
  std::optional<std::string> boundary = Parameter(content_type, "boundary");
  if (!boundary || boundary->empty() || boundary->size() > 200) return std::nullopt;

  const std::string delimiter = "--" + *boundary;
  // The body opens with the first delimiter; every later one follows a CR LF.
  if (body.substr(0, delimiter.size()) != delimiter) return std::nullopt;
  // The CR LF before a delimiter belongs to the delimiter, not to the data. With boundary "B", the
  // bytes "abc\r\n\r\n--B" hold the data "abc\r\n".
  const std::string separator = "\r\n" + delimiter;
  std::vector<FormPart> parts;
  // At the top of each round, pos is just past a delimiter: "--" there ends the form, CR LF opens
  // another part. Whatever follows the closing "--" is ignored.
  size_t pos = delimiter.size();
  for (;;) {
    std::string_view after = body.substr(pos);
    if (after.substr(0, 2) == "--") return parts;  // the closing delimiter
    if (after.substr(0, 2) != "\r\n") return std::nullopt;
    size_t start = pos + 2;
    size_t head_end = body.find("\r\n\r\n", start);
    // A part without header fields has its empty line right away.
    bool bare = body.substr(start, 2) == "\r\n";
    if (!bare && head_end == std::string_view::npos) return std::nullopt;
    // Skips the 2-byte empty line of a part without header fields, or the 4 bytes that end a head.
    size_t data_start = bare ? start + 2 : head_end + 4;
    size_t end = body.find(separator, data_start);
    // A part with no delimiter after it is a cut-off body, so the form is refused rather than
    // returned with partial data.
    if (end == std::string_view::npos) return std::nullopt;

    FormPart part;
    std::string_view head = bare ? std::string_view() : body.substr(start, head_end - start);
    bool has_name = false;
    while (!head.empty()) {
      size_t line_end = head.find("\r\n");
      std::string_view line = head.substr(0, line_end);
      // Moves on past this line's CR LF; the last header line has none in head, which empties it
      // and ends the loop.
      head = line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return std::nullopt;
      std::string name = LowerFormText(TrimFormText(line.substr(0, colon)));
      std::string_view value = TrimFormText(line.substr(colon + 1));
      if (name == "content-disposition") {
        if (LowerFormText(TrimFormText(value.substr(0, value.find(';')))) != "form-data")
          return std::nullopt;
        std::optional<std::string> field = Parameter(value, "name");
        if (!field) return std::nullopt;
        part.name = *field;
        // Stays without a value when no filename was sent, which differs from one sent empty.
        part.filename = Parameter(value, "filename");
        has_name = true;
      } else if (name == "content-type") {
        part.content_type = std::string(value);
      }
    }
    // A name is required, so a part without header fields gets this far but is refused here.
    if (!has_name) return std::nullopt;
    part.data = std::string(body.substr(data_start, end - data_start));
    parts.push_back(std::move(part));
    // Steps over the CR LF and the delimiter, back to the position the top of the loop expects.
    pos = end + separator.size();
  }
}

}  // namespace devserver
