// Opens every exported page in a headless Chromium and checks the document
// the browser built: hostile titles, bodies, labels, reasons and Refs stay
// text, and every link leads to a page the export wrote. Chromium is a test
// dependency: without it this test fails.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "export/fixture.h"
#include "export/html.h"
#include "platform/process.h"

namespace dornic::exporthtml {
namespace {

using testing::Repo;
namespace fs = std::filesystem;

// Closes the pre element that holds a body, then opens a script and a b element. The quoted
// attribute, the ampersand and the single quote add the other characters that have a meaning in
// HTML.
constexpr std::string_view kHostile = R"(</pre><script>x</script><b a="1">&')";

// The text with the entities a serialised DOM uses decoded.
std::string decode(std::string text) {
  // The ampersand has to come last. Page text that reads &lt; is serialised as &amp;lt; and must
  // decode to &lt; again; with the ampersand first, a later pass would turn it into a bare <.
  static const std::pair<std::string_view, std::string_view> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\xc2\xa0"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    std::string out;
    std::size_t at = 0;
    // Copies the text before each hit, then the replacement, and goes on after the hit, so one
    // pass never rescans what it has inserted.
    for (std::size_t hit; (hit = text.find(from, at)) != std::string::npos; at = hit + from.size())
      out.append(text, at, hit - at).append(to);
    out.append(text, at);
    text = std::move(out);
  }
  return text;
}

// The DOM of a local page as Chromium serialises it after loading it.
std::string dumpDOM(const std::string& file, const std::string& profile) {
  std::vector<std::string> argv = {"chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile};
  // Chromium refuses to start as root with its sandbox on, which is the usual case in a container.
  if (::geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("--dump-dom");
  argv.push_back("file://" + file);
  auto out = platform::Run(platform::Command{.argv = argv});
  // A failed run is recorded without ending the helper. The empty string it then returns stops the
  // test at the caller's check for an empty DOM.
  EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().Message());
  return out ? out->out : std::string();
}

// The text between the first open tag matching open and its close tag.
std::string elementText(const std::string& dom, const std::string& open, const std::string& close) {
  std::smatch m;
  // The marker texts equal no expected value, so a missing or unclosed element fails the caller's
  // comparison and names the pattern.
  if (!std::regex_search(dom, m, std::regex(open))) return "<missing " + open + ">";
  std::size_t start = m.position(0) + m.length(0);
  std::size_t end = dom.find(close, start);
  if (end == std::string::npos) return "<unclosed " + open + ">";
  // Decodes only after the cut. Decoded first, a </pre> that is part of the body would look like
  // the close tag and end the text too early.
  return decode(dom.substr(start, end - start));
}

TEST(Browser, HostileValuesStayTextAndLinksResolve) {
  Repo repo;
  // In a single-quoted YAML string a quote is written twice, so the value's last character becomes
  // two quotes, followed by the one that closes the string.
  std::string q = "'" + std::string(kHostile).replace(std::string(kHostile).find('\''), 1, "''") + "'";
  // The second line, with its indentation and ampersand, shows that line breaks and leading spaces
  // survive too.
  std::string body = std::string(kHostile) + "\n  second line & more";
  repo.Issue("issues-closed/a.md", "---\ntitle: " + q + "\nstatus: done\ntype: task\npriority: 1\nlabels: [" + q +
                                       "]\ncreated: 2026-10-11T09:30:00Z\nclosed: 2026-10-12T09:30:00Z\nreason: " +
                                       q + "\n---\n" + body + "\n");
  repo.Issue("issues/b.md", "---\ntitle: " + q + "\nstatus: open\ntype: task\npriority: 1\ndeps: [a, " + q +
                                "]\ncreated: 2026-10-11T09:30:00Z\n---\n" + body + "\n");
  repo.Note("n.md", "---\ntitle: " + q + "\nlabels: [" + q + "]\nrefs: [" + q + "]\n---\n" + body + "\n");
  testutil::TempDir out, profile;
  auto got = WriteHTML(out.Path(), repo.st, repo.Index());
  ASSERT_TRUE(got.has_value()) << got.error().Message();

  // Holds canonical paths, as the links below are resolved the same way; otherwise a temporary
  // directory reached through a symlink would make good links look dead.
  std::set<std::string> written;
  for (const auto& e : fs::recursive_directory_iterator(out.Path()))
    if (e.is_regular_file()) written.insert(fs::weakly_canonical(e.path()).string());
  ASSERT_TRUE(written.contains(out / "issues/a.html")) << "the hostile Issue must be exported";
  ASSERT_TRUE(written.contains(out / "knowledge/n.html"));

  const std::string title = std::string(kHostile);
  struct Page {
    std::string path, pageTitle;
    bool hasBody;
  };
  const Page pages[] = {
      {"index.html", "Ready", false},
      {"issues.html", "Issues", false},
      {"issues/a.html", "a: " + title, true},
      {"issues/b.html", "b: " + title, true},
      {"knowledge.html", "Knowledge", false},
      {"knowledge/n.html", "n: " + title, true},
  };
  for (const auto& p : pages) {
    std::string file = out / p.path;
    std::string dom = dumpDOM(file, profile.Path());
    ASSERT_FALSE(dom.empty()) << p.path;
    // The serialiser writes a < in text as &lt;, so a literal <script means that a real element
    // was built.
    EXPECT_EQ(dom.find("<script"), std::string::npos) << p.path;
    // The space or > after the b keeps the pattern from matching the <body> tag.
    EXPECT_FALSE(std::regex_search(dom, std::regex("<b[ >]"))) << p.path;
    EXPECT_EQ(elementText(dom, "<title>", "</title>"), p.pageTitle) << p.path;
    if (p.hasBody) {
      EXPECT_EQ(elementText(dom, "<pre[^>]*>", "</pre>"), body) << p.path;
    }
    std::regex href("href=\"([^\"]*)\"");
    int links = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), href); it != std::sregex_iterator(); ++it) {
      std::string target = decode((*it)[1].str());
      // Links are relative to the page's own directory: ../index.html on issues/a.html would lead
      // to index.html at the top. A target that doesn't exist still resolves, so a dead link fails
      // the lookup instead of throwing.
      fs::path resolved = fs::weakly_canonical(fs::path(file).parent_path() / target);
      EXPECT_TRUE(written.contains(resolved.string())) << p.path << ": " << target;
      ++links;
    }
    // Without a minimum, a page that lost all its links would pass the loop above unchecked.
    EXPECT_GE(links, 3) << p.path;
  }
}

}  // namespace
}  // namespace dornic::exporthtml
