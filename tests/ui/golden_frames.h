/*
 * Holds five whole screens as plain text, without colour codes, to compare with what the model
 * paints. Each runs from the tab bar through a rule, the body and a second rule to the footer, so
 * the body is four rows shorter than the frame, whose name gives columns by rows. Rows are joined
 * by single newlines, with none before the first or after the last, and a painted row must lose
 * its trailing blanks before it can match. The second const on each pointer gives it internal
 * linkage, so several test sources can include the header without clashing at link time.
 */
#pragma once
// The frames of the model tests, each row without its trailing blanks.

namespace dornic::ui::golden {

// Two panes side by side over 26 body rows. The sidebar and its scrollbar column take columns 0 to
// 40, the divider stands in 41, the detail text starts in 43 and its scrollbar is in 119. Both
// rules carry a joint in column 41, so a change to the sidebar's width moves the joints and every
// body row together. The heavy part of the scrollbar is 22 rows long, which fits a text of 30
// lines: 26 * 26 / 30 is 22.5, cut to 22. The sidebar's two rows fit, so its scrollbar column
// stays blank.
const char* const split120x30 = R"( Issues  │  Ready  │  Knowledge  │  Closed                                                      ~/repo · v1.2.3 · dornic
─────────────────────────────────────────┬──────────────────────────────────────────────────────────────────────────────
alpha  open  P2  First                   │ detail line 1                                                               ┃
beta  open  P1  Second                   │ detail line 2                                                               ┃
                                         │ detail line 3                                                               ┃
                                         │ detail line 4                                                               ┃
                                         │ detail line 5                                                               ┃
                                         │ detail line 6                                                               ┃
                                         │ detail line 7                                                               ┃
                                         │ detail line 8                                                               ┃
                                         │ detail line 9                                                               ┃
                                         │ detail line 10                                                              ┃
                                         │ detail line 11                                                              ┃
                                         │ detail line 12                                                              ┃
                                         │ detail line 13                                                              ┃
                                         │ detail line 14                                                              ┃
                                         │ detail line 15                                                              ┃
                                         │ detail line 16                                                              ┃
                                         │ detail line 17                                                              ┃
                                         │ detail line 18                                                              ┃
                                         │ detail line 19                                                              ┃
                                         │ detail line 20                                                              ┃
                                         │ detail line 21                                                              ┃
                                         │ detail line 22                                                              ┃
                                         │ detail line 23                                                              │
                                         │ detail line 24                                                              │
                                         │ detail line 25                                                              │
                                         │ detail line 26                                                              │
─────────────────────────────────────────┴──────────────────────────────────────────────────────────────────────────────
 lock  free · ? help · q quit                                                                                        ───)";

// One column short of the 90 that panes side by side need, so the sidebar lies above the detail.
// The 36 body rows split into 12 for the sidebar, one for the divider and 23 for the detail. The
// ten empty rows under the two issues belong to the sidebar: dropping one would shift the divider
// and all below it. No rule has a joint here, as no divider column meets it. The scrollbar follows
// the same sum as in the split frame: 23 * 23 / 30 is 17.6, so 17 heavy rows.
const char* const stacked89x40 = R"( Issues  │  Ready  │  Knowledge  │  Closed                       ~/repo · v1.2.3 · dornic
─────────────────────────────────────────────────────────────────────────────────────────
alpha  open  P2  First
beta  open  P1  Second










─────────────────────────────────────────────────────────────────────────────────────────
detail line 1                                                                           ┃
detail line 2                                                                           ┃
detail line 3                                                                           ┃
detail line 4                                                                           ┃
detail line 5                                                                           ┃
detail line 6                                                                           ┃
detail line 7                                                                           ┃
detail line 8                                                                           ┃
detail line 9                                                                           ┃
detail line 10                                                                          ┃
detail line 11                                                                          ┃
detail line 12                                                                          ┃
detail line 13                                                                          ┃
detail line 14                                                                          ┃
detail line 15                                                                          ┃
detail line 16                                                                          ┃
detail line 17                                                                          ┃
detail line 18                                                                          │
detail line 19                                                                          │
detail line 20                                                                          │
detail line 21                                                                          │
detail line 22                                                                          │
detail line 23                                                                          │
─────────────────────────────────────────────────────────────────────────────────────────
 lock  free · ? help · q quit)";

// Too narrow for two columns and too low for stacking, so the sidebar alone fills the 20 body
// rows, 18 of them empty. The tab bar just fits: the tabs take 43 cells, the version label 15, and
// the two blanks that must part them make 60. With the path the label would need 24 cells, so the
// path is left out. One more character in a tab or in the version would drop the label too.
const char* const single60x24 = R"( Issues  │  Ready  │  Knowledge  │  Closed   v1.2.3 · dornic
────────────────────────────────────────────────────────────
alpha  open  P2  First
beta  open  P1  Second


















────────────────────────────────────────────────────────────
 lock  free · ? help · q quit)";

// The help replaces both panes, so the rules run through without the joints that the split frame
// has at the same size. Its 20 lines are followed by six empty rows to fill the 26 of the body.
// The text has to agree with helpLines letter for letter, two-space indent included, so a change
// to the help has to be made here as well. Upper and lower case name different keys: c closes
// while R reopens. The footer offers esc to close in place of the hint for the help.
const char* const help120x30 = R"( Issues  │  Ready  │  Knowledge  │  Closed                                                      ~/repo · v1.2.3 · dornic
────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────
  Keys

  move     ↑↓←→  j k h l
  expand   → / l    collapse ← / h
  tabs     Tab  1 Issues  2 Ready  3 Knowledge  4 Closed
  open     Enter    back     Esc
  scroll   PgUp PgDn  ctrl+u ctrl+d
  resize   < >      drag the divider, double-click resets
  layout   v        copy     drag over the detail text
  filter   /        deps     d
  status   s        claim    a
  close    c        reopen   R
  log      L        editor   e
  help     ?        quit     q
  repaint  ctrl+l

  The scroll keys move the detail pane from anywhere; in the narrow
  detail view the arrows and j k scroll it too.
  Prompts take Enter to submit and Esc to cancel.
  ? or Esc closes this help.






────────────────────────────────────────────────────────────────────────────────────────────────────────────────────────
 lock  free · esc close · q quit)";

// The same size as the single sidebar frame, with the detail now in its place: one pane is shown
// at a time. The text has 58 columns, then come a blank and the scrollbar in column 59. Of its 20
// rows 13 are heavy, from 20 * 20 / 30 cut down. The footer gains the esc hint, as the sidebar can
// only be seen again after going back.
const char* const singleDetail60x24 = R"( Issues  │  Ready  │  Knowledge  │  Closed   v1.2.3 · dornic
────────────────────────────────────────────────────────────
detail line 1                                              ┃
detail line 2                                              ┃
detail line 3                                              ┃
detail line 4                                              ┃
detail line 5                                              ┃
detail line 6                                              ┃
detail line 7                                              ┃
detail line 8                                              ┃
detail line 9                                              ┃
detail line 10                                             ┃
detail line 11                                             ┃
detail line 12                                             ┃
detail line 13                                             ┃
detail line 14                                             │
detail line 15                                             │
detail line 16                                             │
detail line 17                                             │
detail line 18                                             │
detail line 19                                             │
detail line 20                                             │
────────────────────────────────────────────────────────────
 lock  free · esc back · ? help · q quit)";

}  // namespace dornic::ui::golden
