// A small settings file: named sections of key=value lines, kept in memory and
// written back whole by Save. Sections and keys are written in byte order of
// their names, each line ended by a single "\n"; a section without keys is not
// written. The reader takes what Save writes and ignores every malformed line.
#ifndef CORE_COMM_INI_H_
#define CORE_COMM_INI_H_

#include <cstdint>
#include <map>
#include <string>

class INI {
 public:
  using Keys = std::map<std::string, std::string>;
  using Sections = std::map<std::string, Keys>;

  // Reads |file_name| when |parse| is set; a missing or unreadable file gives
  // an empty INI.
  explicit INI(const std::string& file_name, bool parse = true);
  virtual ~INI() = default;

  INI(const INI&) = delete;
  INI& operator=(const INI&) = delete;

  // Makes |section| current when it exists.
  bool Select(const std::string& section);
  // Makes |section| current, adding it when missing; true only when it was added.
  bool Create(const std::string& section);
  void ClearCurrentSection() { current_section_.clear(); }
  const std::string& CurrentSection() const { return current_section_; }
  bool Delete(const std::string& section);

  bool Set(const std::string& section, const std::string& key, const std::string& value);
  bool Set(const std::string& section, const std::string& key, const char* value);
  bool Set(const std::string& section, const std::string& key, int64_t value);
  bool Set(const std::string& section, const std::string& key, int32_t value);
  bool Set(const std::string& section, const std::string& key, uint32_t value);
  bool Set(const std::string& section, const std::string& key, bool value);

  // The same on the current section.
  template <typename T>
  bool Set(const std::string& key, const T& value) {
    return Set(current_section_, key, value);
  }

  // A missing key, an empty value or a value that does not parse gives |def|.
  std::string Get(const std::string& section, const std::string& key, const std::string& def);
  std::string Get(const std::string& section, const std::string& key, const char* def);
  int64_t Get(const std::string& section, const std::string& key, int64_t def);
  int32_t Get(const std::string& section, const std::string& key, int32_t def);
  uint32_t Get(const std::string& section, const std::string& key, uint32_t def);
  bool Get(const std::string& section, const std::string& key, bool def);

  template <typename T>
  T Get(const std::string& key, const T& def) {
    return Get(current_section_, key, def);
  }
  std::string Get(const std::string& key, const char* def) {
    return Get(current_section_, key, std::string(def));
  }

  // Writes every section to |file_name| (empty: this INI's own file). A file
  // that cannot be opened loses the save silently.
  void Save(const std::string& file_name = "");

  // The file text Save writes, and the reader of such a text.
  std::string Dump() const;
  void Parse(const std::string& text);

  const Sections& AllSections() const { return sections_; }
  const std::string& FileName() const { return file_name_; }

  static bool VerifyName(const std::string& name);

 private:
  // Pointer to the value text, or null when the key is missing or a name is bad.
  const std::string* Find(const std::string& section, const std::string& key);

  std::string file_name_;
  std::string current_section_;
  Sections sections_;
};

#endif  // CORE_COMM_INI_H_
