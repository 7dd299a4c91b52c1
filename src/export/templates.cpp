/*
 * Turns the embedded template texts into one frozen ctemplate cache that lasts for the process.
 * The first call of pageTemplates collects the texts by name, parses them and keeps the result;
 * later calls only return it.
 */
#include "export/templates.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "export/embedded.h"
#include "platform/format.h"

namespace dornic::exporthtml {

platform::Result<std::unique_ptr<ctemplate::TemplateCache>> parseTemplates(
    const std::map<std::string, std::string_view>& texts) {
  auto cache = std::make_unique<ctemplate::TemplateCache>();
  for (const auto& [name, text] : texts) {
    if (!cache->StringToTemplateCache(name, text.data(), text.size(), ctemplate::DO_NOT_STRIP)) {
      return platform::Fail(platform::New(fmt::format("template {} does not parse", platform::Quote(name))));
    }
  }
  // A frozen cache takes no further templates, so every text has to be added before this.
  cache->Freeze();
  return cache;
}

platform::Result<std::map<std::string, std::string_view>> builtInTexts() {
  std::map<std::string, std::string_view> texts;
  for (std::string_view name : templateFiles) {
    auto it = EmbeddedFiles().find("templates/" + std::string(name));
    if (it == EmbeddedFiles().end())
      return platform::Fail(platform::New(fmt::format("template {} is missing", platform::Quote(name))));
    texts[std::string(name)] = it->second;
  }
  return texts;
}

ctemplate::TemplateCache& pageTemplates() {
  static const std::unique_ptr<ctemplate::TemplateCache> cache = [] {
    auto texts = builtInTexts();
    // A missing text passes its error into the same result as a parse failure, so one check below
    // handles both.
    auto parsed = texts ? parseTemplates(*texts) : platform::Fail(texts.error());
    if (!parsed) {
      std::fprintf(stderr, "dornic: %s\n", parsed.error().Message().c_str());
      std::exit(2);
    }
    return std::move(*parsed);
  }();
  return *cache;
}

}  // namespace dornic::exporthtml
