"""Faults that the test suite must catch, each planted alone by run.py.

Each entry replaces the one place where `old` stands in `file` (a path from
the top of the tree) with `new`; `what` says which behaviour that breaks.
"""

FAULTS = [
    {
        "name": "stage-rejected-move-kept",
        "what": "a rejected move is never undone, so every move is kept",
        "file": "anneal/temperature_stage.h",
        "old": "      recomputeOldCost = false;\n      undoMove(placement);\n",
        "new": "      recomputeOldCost = false;\n",
    },
    {
        "name": "moves-lone-cell-barred-from-its-row",
        "what": "a cell alone in its row may not move within that row",
        "file": "anneal/moves.h",
        "old": "(row > source->row || placement.holdsCellsAfter(source->row))",
        "new": "(row >= source->row || placement.holdsCellsAfter(source->row))",
    },
    {
        "name": "moves-flip-drawn-before-the-cell",
        "what": "attempts after the first draw the flip before the cell",
        "file": "anneal/moves.h",
        "old": "    const std::int32_t number = random.randomInRange(1, placement.cellCount());\n"
               "    if (attempt > 1) {\n      random.randomInRange(1, kFlipDrawHigh);\n    }\n",
        "new": "    if (attempt > 1) {\n      random.randomInRange(1, kFlipDrawHigh);\n    }\n"
               "    const std::int32_t number = random.randomInRange(1, placement.cellCount());\n",
    },
    {
        "name": "moves-99-column-redraws",
        "what": "a column search gives up after 99 redraws instead of 100",
        "file": "anneal/moves.h",
        "old": "inline constexpr int kColumnRedraws = 100;",
        "new": "inline constexpr int kColumnRedraws = 99;",
    },
    {
        "name": "moves-source-dropped-after-column-search",
        "what": "a failed column search drops the cell instead of keeping it",
        "file": "anneal/moves.h",
        "old": "      continue;  // the next attempt keeps this source",
        "new": "      source.reset();\n      continue;",
    },
    {
        "name": "stage-record-end-cost-is-best",
        "what": "a stage's end cost is reported as its best cost",
        "file": "anneal/cooling_schedule.h",
        "old": "result.moves, result.accepted, placement.cost(), placement.bestCost()});",
        "new": "result.moves, result.accepted, placement.bestCost(), placement.bestCost()});",
    },
    {
        "name": "index-highest-drawable-32767",
        "what": "the highest cell number a move can draw taken as 32767",
        "file": "anneal/cell_index.cpp",
        "old": "constexpr std::int32_t kHighestDrawable = 32768;",
        "new": "constexpr std::int32_t kHighestDrawable = 32767;",
    },
    {
        "name": "cost-bound-without-columns",
        "what": "the 64-bit cost bound leaves the columns out of an uncarried net's span",
        "file": "anneal/placement_cost.cpp",
        "old": "  const std::int64_t empty = -uncarriedNetSpan(rows, columns);",
        "new": "  const std::int64_t empty = -uncarriedNetSpan(rows, 0);",
    },
    {
        "name": "reader-keeps-cr-after-a-blank",
        "what": "a carriage return after a blank is kept before the line feed",
        "file": "netlist/line_reader.cpp",
        "old": "  if (c == '\\r') {",
        "new": "  if (c == '\\r' && (position_ < 2 || data_[position_ - 2] != ' ')) {",
    },
    {
        "name": "reader-crlf-split-across-blocks",
        "what": "a CR LF split by the end of a block of the file keeps its CR",
        "file": "netlist/line_reader.cpp",
        "old": "    if (position_ == end_ && !fill()) {\n      return '\\r';",
        "new": "    if (position_ == end_) {\n      return '\\r';",
    },
    {
        "name": "kit-pl-x-y-swapped",
        "what": "the .pl swaps x and y",
        "file": "kit/export_pl.cpp",
        "old": "std::to_string(4 * c) + \" \" + std::to_string(4 * r)",
        "new": "std::to_string(4 * r) + \" \" + std::to_string(4 * c)",
    },
    {
        "name": "kit-draw-lightest-nets",
        "what": "draw --nets N keeps the N lightest nets",
        "file": "kit/svg_drawing.cpp",
        "old": "return netlist.weightOf(a.first) > netlist.weightOf(b.first);",
        "new": "return netlist.weightOf(a.first) < netlist.weightOf(b.first);",
    },
    {
        "name": "kit-draw-box-one-slot-wide",
        "what": "a net's box reaches one slot past its rightmost cell",
        "file": "kit/svg_drawing.cpp",
        "old": "e.maxColumn = std::max(e.maxColumn, at->second.second);",
        "new": "e.maxColumn = std::max(e.maxColumn, at->second.second + 1);",
    },
    {
        "name": "kit-draw-weightless-nets",
        "what": "nets of weight 0 get a box",
        "file": "kit/svg_drawing.cpp",
        "old": "|| netlist.weightOf(net) == 0 ||",
        "new": "||",
    },
    {
        "name": "kit-option-value-keeps-equals",
        "what": "--name=value takes '=value' as the value",
        "file": "kit/options.cpp",
        "old": "inlineValue = name.substr(equals + 1);",
        "new": "inlineValue = name.substr(equals);",
    },
    {
        "name": "kit-map-accepts-cell-0",
        "what": "a map line '0 name' is taken",
        "file": "kit/placement_files.cpp",
        "old": "number < 1 ||",
        "new": "number < 0 ||",
    },
    {
        "name": "kit-import-one-net-named-once",
        "what": "a cell on one net names it once",
        "file": "kit/bookshelf.cpp",
        "old": "    if (nets.size() == 1) {\n      text += \" N\" + std::to_string(newNumber[static_cast<std::size_t>(nets.front())]);\n    }\n",
        "new": "",
    },
    {
        "name": "kit-import-repeated-node-overwrites",
        "what": "a repeated node name in .nodes replaces the first (the note stays)",
        "file": "kit/bookshelf.cpp",
        "old": "the first counts\");\n      continue;\n",
        "new": "the first counts\");\n",
    },
    {
        "name": "acceptance-kept-bound-of-another-increase",
        "what": "the stage's kept bounds answer for an increase they were not computed for",
        "file": "anneal/temperature_stage.h",
        "old": "    if (entry.increase != increase) {",
        "new": "    if (entry.increase < 0) {",
    },
]
