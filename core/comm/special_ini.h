// An INI whose section names are the MD5 hex of a text (such as a network
// name, which may hold bytes a section name cannot).
#ifndef CORE_COMM_SPECIAL_INI_H_
#define CORE_COMM_SPECIAL_INI_H_

#include <string>

#include "core/comm/ini.h"

class SpecialINI : public INI {
 public:
  explicit SpecialINI(const std::string& file_name, bool parse = true) : INI(file_name, parse) {}

  // Selects the section of |text| when it exists.
  bool Select(const std::string& text);
  // Creates the section of |text| (selecting it) and, when it is new, stores
  // |text| under "name". True only when the section was added.
  bool Create(const std::string& text);

  static std::string SectionName(const std::string& text);
};

#endif  // CORE_COMM_SPECIAL_INI_H_
