#pragma once

#include "TagRules.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zx {

// A run of zentrix-cli as given: the command, its words, and the options it was given, each
// command taking only its own (the table in Arguments.cpp). Values are checked by the command.
class Arguments {
public:
    std::string Command;            // "read", "apply", ...
    std::vector<std::string> Words; // the words after the command
    bool Json = false;
    bool Help = false;
    bool Version = false;

    std::optional<std::string> Value(std::string_view option) const;
    bool Flag(std::string_view option) const;
    std::string Word(std::size_t i) const { return i < Words.size() ? Words[i] : ""; }

    // Parses the arguments. Whatever a script cannot have meant is refused with the reason:
    // an option the command does not take, a word too many or missing, an option given twice,
    // an unknown option, text that is not UTF-8. nullopt with problem set then.
    static std::optional<Arguments> Parse(const std::vector<std::string>& arguments,
                                          std::string& problem);

private:
    std::map<std::string, std::string, std::less<>> Values_;
    std::set<std::string, std::less<>> Flags_;
};

} // namespace zx
