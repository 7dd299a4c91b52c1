// A small program on the terminal runtime, run by test_tui under a pseudo
// terminal: it shows what reached it, one fact per line, so the test can
// tell from the bytes written which lines changed.
//   x      any key: shown on the "key" line
//   c      copies "copied" to the clipboard
//   e      runs a child that prints "child-output"
//   q      quits
// With --query-bg it asks for the background colour at start.

#include <string>
#include <string_view>

#include "tui/events.h"
#include "tui/program.h"

namespace {

using namespace dornic::tui;

struct ExecDone {
  std::string err;
};

class Harness : public Model {
 public:
  explicit Harness(bool queryBackground) : queryBackground_(queryBackground) {}

  Cmd Init() override { return queryBackground_ ? QueryBackgroundColor() : Cmd(); }

  Cmd Update(const Msg& msg) override {
    if (auto* k = msg.As<KeyMsg>()) {
      const std::string name = k->String();
      key_ = name;
      if (name == "q") return Quit();
      if (name == "c") return SetClipboard("copied");
      if (name == "e")
        return Exec({"sh", "-c", "printf child-output"}, [](dornic::platform::Error err) {
          return Msg(ExecDone{err ? err.Message() : "ok"});
        });
    } else if (auto* m = msg.As<ModeReportMsg>()) {
      mode_ = std::to_string(m->mode) + "=" + std::to_string(m->setting);
    } else if (auto* bg = msg.As<BackgroundColorMsg>()) {
      bg_ = bg->color ? std::to_string(bg->color->r) + "," + std::to_string(bg->color->g) + "," +
                            std::to_string(bg->color->b)
                      : "none";
    } else if (auto* size = msg.As<WindowSizeMsg>()) {
      size_ = std::to_string(size->width) + "x" + std::to_string(size->height);
    } else if (auto* done = msg.As<ExecDone>()) {
      exec_ = done->err;
    } else if (auto* paste = msg.As<PasteMsg>()) {
      key_ = "paste " + paste->text;
    }
    return {};
  }

  std::string View() override {
    return "harness\nkey: " + key_ + "\nmode: " + mode_ + "\nbg: " + bg_ + "\nsize: " + size_ + "\nexec: " + exec_;
  }

 private:
  bool queryBackground_;
  std::string key_, mode_, bg_, size_, exec_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool queryBackground = argc > 1 && std::string_view(argv[1]) == "--query-bg";
  Harness model(queryBackground);
  auto r = Program(model).Run();
  return r ? 0 : 1;
}
