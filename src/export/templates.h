#pragma once
// The page templates of the HTML export: the six files under templates/,
// built into the program and parsed once into one template cache. Every
// template declares the HTML auto-escape context, so each value is escaped
// for the place where it stands (text, attribute, link) and none is ever
// inserted raw.

#include <map>
#include <memory>
#include <string>
#include <string_view>

// The engine's headers use strlen without including its header.
#include <cstring>

#include <ctemplate/template.h>

#include "platform/error.h"

namespace dornic::exporthtml {

// The template names, as the files are named below templates/.
inline constexpr std::string_view templateFiles[] = {"index.html", "issue.html",     "issues.html",
                                                     "knowledge.html", "layout.html", "note.html"};

// Parses the named template texts into a new cache; the first text that
// does not parse fails with "template %q does not parse" (the engine prints
// its own account on the standard error).
platform::Result<std::unique_ptr<ctemplate::TemplateCache>> parseTemplates(const std::map<std::string, std::string_view>& texts);

// The six built-in template texts by name; a missing one fails with
// "template %q is missing".
platform::Result<std::map<std::string, std::string_view>> builtInTexts();

// The built-in templates, parsed once, on the first use: only the export
// pays for them. A template that does not parse stops the program with that
// message: it is a fault of the build (which the tests catch), not of any
// input.
ctemplate::TemplateCache& pageTemplates();

}  // namespace dornic::exporthtml
