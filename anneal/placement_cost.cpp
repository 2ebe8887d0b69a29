#include "anneal/placement_cost.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace orvalen {
namespace {

// Calls visit(net) once for each net in 1..weighted that the cell carries.
template <class Visit>
void forEachDistinctNet(const Cell& cell, std::int64_t weighted, Visit visit) {
  for (int slot = 0; slot < Cell::kPinSlots; ++slot) {
    const std::int32_t net = cell.pins[static_cast<std::size_t>(slot)];
    if (net < 1 || net > weighted) {
      continue;
    }
    if (cell.findNet(net) == slot) {  // the first slot holding the net
      visit(net);
    }
  }
}

}  // namespace

std::int64_t uncarriedNetSpan(std::int32_t rows, std::int32_t columns) {
  const std::int64_t maxX = -1;
  const std::int64_t maxY = -1;
  const std::int64_t minX = 4 * static_cast<std::int64_t>(columns) + 40;
  const std::int64_t minY = 4 * static_cast<std::int64_t>(rows) + 40;
  return (maxX - minX) + (maxY - minY);
}

std::int64_t placementCost(const Netlist& netlist, const CellLattice& lattice) {
  const std::int64_t nets = netlist.weightedNetCount();
  struct Extent {
    std::int64_t minRow = std::numeric_limits<std::int64_t>::max(), maxRow = -1;
    std::int64_t minColumn = std::numeric_limits<std::int64_t>::max(), maxColumn = -1;
  };
  std::vector<Extent> extents(static_cast<std::size_t>(nets));
  for (std::int32_t r = 0; r < lattice.occupiedRows(); ++r) {
    const std::span<const CellId> cells = lattice.row(r);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      forEachDistinctNet(netlist.cell(cells[c]), nets, [&](std::int32_t net) {
        Extent& e = extents[static_cast<std::size_t>(net - 1)];
        const auto column = static_cast<std::int64_t>(c);
        e.minRow = std::min<std::int64_t>(e.minRow, r);
        e.maxRow = std::max<std::int64_t>(e.maxRow, r);
        e.minColumn = std::min(e.minColumn, column);
        e.maxColumn = std::max(e.maxColumn, column);
      });
    }
  }
  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  std::int64_t total = 0;
  for (std::size_t k = 0; k < extents.size(); ++k) {
    const Extent& e = extents[k];
    const std::int64_t netSpan =
        e.maxRow < 0 ? empty : 4 * ((e.maxColumn - e.minColumn) + (e.maxRow - e.minRow));
    total += netSpan * netlist.netWeights()[k];
  }
  return total;
}

bool costFitsIn64Bits(const Netlist& netlist) {
  const std::int32_t rows = netlist.cellCount();
  const std::int32_t columns = netlist.columnCount();
  const std::int64_t nets = netlist.weightedNetCount();
  std::vector<char> carried(static_cast<std::size_t>(nets), 0);
  for (const Cell& cell : netlist.cells()) {
    forEachDistinctNet(cell, nets,
                       [&](std::int32_t net) { carried[static_cast<std::size_t>(net - 1)] = 1; });
  }
  // A carried net spans at most the rows and columns that cells can occupy.
  const auto placed = static_cast<std::int64_t>(netlist.cells().size());
  const std::int64_t widest = 4 * ((std::min<std::int64_t>(rows, placed) - 1) +
                                   (std::min<std::int64_t>(columns, placed) - 1));
  const std::int64_t empty = -uncarriedNetSpan(rows, columns);
  std::int64_t bound = 0;
  for (std::size_t k = 0; k < carried.size(); ++k) {
    std::int64_t term = 0;
    if (__builtin_mul_overflow(std::abs(static_cast<std::int64_t>(netlist.netWeights()[k])),
                               carried[k] ? widest : empty, &term) ||
        __builtin_add_overflow(bound, term, &bound)) {
      return false;
    }
  }
  return true;
}

std::int64_t PlacementCost::span(const Box& box) {
  return 4 * ((static_cast<std::int64_t>(box.maxColumn) - box.minColumn) +
              (static_cast<std::int64_t>(box.maxRow) - box.minRow));
}

void PlacementCost::add(Box& box, EdgeCounts& edges, Slot at) {
  if (at.row < box.minRow) {
    box.minRow = at.row;
    edges.onMinRow = 1;
  } else if (at.row == box.minRow) {
    ++edges.onMinRow;
  }
  if (at.row > box.maxRow) {
    box.maxRow = at.row;
    edges.onMaxRow = 1;
  } else if (at.row == box.maxRow) {
    ++edges.onMaxRow;
  }
  if (at.column < box.minColumn) {
    box.minColumn = at.column;
    edges.onMinColumn = 1;
  } else if (at.column == box.minColumn) {
    ++edges.onMinColumn;
  }
  if (at.column > box.maxColumn) {
    box.maxColumn = at.column;
    edges.onMaxColumn = 1;
  } else if (at.column == box.maxColumn) {
    ++edges.onMaxColumn;
  }
}

bool PlacementCost::remove(const Box& box, EdgeCounts& edges, Slot at) {
  bool intact = true;
  if (at.row == box.minRow && --edges.onMinRow == 0) {
    intact = false;
  }
  if (at.row == box.maxRow && --edges.onMaxRow == 0) {
    intact = false;
  }
  if (at.column == box.minColumn && --edges.onMinColumn == 0) {
    intact = false;
  }
  if (at.column == box.maxColumn && --edges.onMaxColumn == 0) {
    intact = false;
  }
  return intact;
}

std::span<const Slot> PlacementCost::membersOf(const Net& net) const {
  const auto count = static_cast<std::size_t>(net.memberCount);
  if (net.isSmall()) {
    return std::span<const Slot>(net.members.slots.data(), count);
  }
  return std::span<const Slot>(members_).subspan(
      static_cast<std::size_t>(net.members.large.firstMember), count);
}

void PlacementCost::rebuild(Net& net) const {
  constexpr std::int32_t kFar = std::numeric_limits<std::int32_t>::max();
  net.box = Box{kFar, -1, kFar, -1};
  if (net.isSmall()) {
    // No edge counts: the box is simply recomputed at every change.
    for (const Slot at : membersOf(net)) {
      net.box.minRow = std::min(net.box.minRow, at.row);
      net.box.maxRow = std::max(net.box.maxRow, at.row);
      net.box.minColumn = std::min(net.box.minColumn, at.column);
      net.box.maxColumn = std::max(net.box.maxColumn, at.column);
    }
    return;
  }
  net.members.large.edges = EdgeCounts{0, 0, 0, 0};
  for (const Slot at : membersOf(net)) {
    add(net.box, net.members.large.edges, at);
  }
}

void PlacementCost::build(const Netlist& netlist, const CellLattice& lattice) {
  const std::int64_t weighted = netlist.weightedNetCount();
  const std::span<const Cell> cells =
      netlist.cells().first(static_cast<std::size_t>(lattice.placedCells()));
  // Dense numbers for the nets that carry weight and a placed cell.
  std::vector<std::int32_t> dense(static_cast<std::size_t>(weighted), -1);
  nets_.clear();
  for (const Cell& cell : cells) {
    forEachDistinctNet(cell, weighted, [&](std::int32_t net) {
      const std::int32_t weight = netlist.netWeights()[static_cast<std::size_t>(net - 1)];
      std::int32_t& id = dense[static_cast<std::size_t>(net - 1)];
      if (weight == 0) {
        return;
      }
      if (id < 0) {
        id = static_cast<std::int32_t>(nets_.size());
        nets_.push_back(Net{});
        nets_.back().weight = weight;
      }
      ++nets_[static_cast<std::size_t>(id)].memberCount;
    });
  }
  // Large nets get their share of members_; every net counts its members anew.
  std::vector<std::int32_t> placed(nets_.size(), 0);
  std::int32_t external = 0;
  for (Net& net : nets_) {
    if (!net.isSmall()) {
      net.members.large = LargeNet{EdgeCounts{0, 0, 0, 0}, external};
      external += net.memberCount;
    }
  }
  members_.assign(static_cast<std::size_t>(external), Slot{});
  cellNets_.assign(cells.size(), CellNets{});
  for (std::size_t id = 0; id < cells.size(); ++id) {
    const Slot at = lattice.positionOf(static_cast<CellId>(id));
    forEachDistinctNet(cells[id], weighted, [&](std::int32_t number) {
      const std::int32_t n = dense[static_cast<std::size_t>(number - 1)];
      if (n < 0) {
        return;
      }
      Net& net = nets_[static_cast<std::size_t>(n)];
      std::int32_t member = placed[static_cast<std::size_t>(n)]++;
      if (net.isSmall()) {
        net.members.slots[static_cast<std::size_t>(member)] = at;
      } else {
        member += net.members.large.firstMember;
        members_[static_cast<std::size_t>(member)] = at;
      }
      CellNets& memberships = cellNets_[id];
      memberships.nets[static_cast<std::size_t>(memberships.count++)] = Membership{n, member};
    });
  }

  const std::int64_t empty = uncarriedNetSpan(lattice.getRows(), lattice.getColumns());
  total_ = 0;
  for (std::int64_t k = 0; k < weighted; ++k) {
    const std::int32_t weight = netlist.netWeights()[static_cast<std::size_t>(k)];
    if (weight != 0 && dense[static_cast<std::size_t>(k)] < 0) {
      total_ += empty * weight;
    }
  }
  for (Net& net : nets_) {
    rebuild(net);
    total_ += span(net.box) * net.weight;
  }
  stamp_ = 0;
}

void PlacementCost::startUpdate() {
  touched_.clear();
  savedNets_.clear();
  savedMembers_.clear();
  savedTotal_ = total_;
  if (++stamp_ == 0) {
    // The stamps wrapped: no net may look touched by this update.
    for (Net& net : nets_) {
      net.stamp = 0;
    }
    stamp_ = 1;
  }
}

void PlacementCost::update(std::span<const CellShift> shifts) {
  startUpdate();
  // A long row shift walks cells scattered in memory: fetch each cell's
  // memberships, and then its nets, a few cells ahead.
  constexpr std::size_t kMembershipsAhead = 8;
  constexpr std::size_t kNetsAhead = 4;
  for (std::size_t s = 0; s < shifts.size(); ++s) {
    if (s + kMembershipsAhead < shifts.size()) {
      __builtin_prefetch(&cellNets_[static_cast<std::size_t>(shifts[s + kMembershipsAhead].cell)]);
    }
    if (s + kNetsAhead < shifts.size()) {
      const CellNets& ahead = cellNets_[static_cast<std::size_t>(shifts[s + kNetsAhead].cell)];
      for (std::int32_t i = 0; i < ahead.count; ++i) {
        __builtin_prefetch(
            &nets_[static_cast<std::size_t>(ahead.nets[static_cast<std::size_t>(i)].net)]);
      }
    }
    const CellShift& shift = shifts[s];
    const CellNets& memberships = cellNets_[static_cast<std::size_t>(shift.cell)];
    for (std::int32_t i = 0; i < memberships.count; ++i) {
      const Membership m = memberships.nets[static_cast<std::size_t>(i)];
      Net& net = nets_[static_cast<std::size_t>(m.net)];
      if (net.stamp != stamp_) {
        savedNets_.push_back(net);
        net.stamp = stamp_;
        net.needsRebuild = net.isSmall();
        touched_.push_back(m.net);
      }
      if (net.isSmall()) {
        net.members.slots[static_cast<std::size_t>(m.member)] = shift.to;
        continue;
      }
      savedMembers_.push_back(SavedMember{m.member, shift.from});
      members_[static_cast<std::size_t>(m.member)] = shift.to;
      // Adding the new slot first keeps the edge counts right when the cell
      // stays on an edge.
      if (!net.needsRebuild) {
        add(net.box, net.members.large.edges, shift.to);
        net.needsRebuild = !remove(net.box, net.members.large.edges, shift.from);
      }
    }
  }
  for (std::size_t i = 0; i < touched_.size(); ++i) {
    Net& net = nets_[static_cast<std::size_t>(touched_[i])];
    if (net.needsRebuild) {
      rebuild(net);
    }
    total_ += (span(net.box) - span(savedNets_[i].box)) * net.weight;
  }
}

void PlacementCost::revert() {
  for (std::size_t i = 0; i < savedNets_.size(); ++i) {
    nets_[static_cast<std::size_t>(touched_[i])] = savedNets_[i];
  }
  for (const SavedMember& saved : savedMembers_) {
    members_[static_cast<std::size_t>(saved.index)] = saved.at;
  }
  total_ = savedTotal_;
  savedNets_.clear();
  savedMembers_.clear();
}

}  // namespace orvalen
