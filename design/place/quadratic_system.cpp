/*
 * Moves the movable nodes along one axis to where springs standing for the nets balance. Each net
 * ties its two outermost pins to each other and its other pins to both, with stiffness taken from
 * the current corners, so the system changes when solve() runs again on its own result. The
 * springs, a weak pull home and optional anchors make one sparse symmetric system, solved by
 * conjugate gradients starting from the current corners. `corner` is both input and output.
 */
#include "design/place/quadratic_system.h"

#include <Eigen/IterativeLinearSolvers>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>

namespace orvalen {

QuadraticSystem::QuadraticSystem(const PlacementModel& model)
    : model_(model), variable_(model.nodeCount(), -1) {
  std::int32_t next = 0;
  for (const std::int32_t node : model.movableNodes()) {
    variable_[static_cast<std::size_t>(node)] = next++;
  }
}

bool QuadraticSystem::solve(bool alongX, std::span<double> corner, const AxisSolve& settings) {
  const std::span<const std::int32_t> movable = model_.movableNodes();
  const auto n = static_cast<Eigen::Index>(movable.size());
  if (n == 0) {
    return true;
  }
  std::vector<double> diagonal(movable.size(), 0.0);
  Eigen::VectorXd rhs = Eigen::VectorXd::Zero(n);
  std::vector<Eigen::Triplet<double>> entries;
  entries.reserve(model_.pins().size() * 4);

  const double shortest = settings.minimumLength > 0 ? settings.minimumLength : 1.0;
  // A spring of weight w between pin a (node i, offset da) and pin b.
  const auto spring = [&](const PlacementModel::Pin& a, const PlacementModel::Pin& b, double w) {
    if (a.node == b.node) {
      return;
    }
    const double da = alongX ? a.dx : a.dy, db = alongX ? b.dx : b.dy;
    const std::int32_t i = variable_[static_cast<std::size_t>(a.node)];
    const std::int32_t j = variable_[static_cast<std::size_t>(b.node)];
    if (i >= 0) {
      diagonal[static_cast<std::size_t>(i)] += w;
      // With w 2, a fixed corner at 10, db 1 and da 3, the right side gains 16, which alone puts
      // node i's corner at 8: both pins then lie at 11.
      rhs[i] += j >= 0 ? w * (db - da) : w * (corner[static_cast<std::size_t>(b.node)] + db - da);
    }
    if (j >= 0) {
      diagonal[static_cast<std::size_t>(j)] += w;
      rhs[j] += i >= 0 ? w * (da - db) : w * (corner[static_cast<std::size_t>(a.node)] + da - db);
    }
    if (i >= 0 && j >= 0) {
      entries.emplace_back(i, j, -w);
      entries.emplace_back(j, i, -w);
    }
  };

  for (const PlacementModel::Net& net : model_.nets()) {
    const std::span<const PlacementModel::Pin> pins = model_.pinsOf(net);
    const auto at = [&](const PlacementModel::Pin& p) {
      return corner[static_cast<std::size_t>(p.node)] + (alongX ? p.dx : p.dy);
    };
    std::size_t low = 0, high = 0;
    for (std::size_t k = 1; k < pins.size(); ++k) {
      if (at(pins[k]) < at(pins[low])) {
        low = k;
      }
      if (at(pins[k]) >= at(pins[high])) {
        high = k;
      }
    }
    // Ties send `low` to the first pin and `high` to the last, so the two meet only when NaN
    // coordinates defeat the comparisons.
    if (low == high) {
      high = low == 0 ? 1 : 0;
    }
    // With weight 1 and four pins this is 2/3: stiffness times length squared, summed over the
    // five springs, then comes to twice the net's span, if none is shorter than `shortest`.
    const double scale = net.weight * 2.0 / static_cast<double>(pins.size() - 1);
    // A negative or NaN weight would cost the matrix the positive definiteness that conjugate
    // gradients need.
    if (!(scale > 0) || !std::isfinite(scale)) {
      continue;
    }
    const auto weight = [&](const PlacementModel::Pin& a, const PlacementModel::Pin& b) {
      return scale / std::max(std::abs(at(a) - at(b)), shortest);
    };
    spring(pins[low], pins[high], weight(pins[low], pins[high]));
    for (std::size_t k = 0; k < pins.size(); ++k) {
      if (k != low && k != high) {
        spring(pins[k], pins[low], weight(pins[k], pins[low]));
        spring(pins[k], pins[high], weight(pins[k], pins[high]));
      }
    }
  }

  double meanDiagonal = 0;
  for (const double d : diagonal) {
    meanDiagonal += d;
  }
  meanDiagonal /= static_cast<double>(n);
  // Cells joined to nothing fixed would leave the matrix singular; this pull settles them and
  // hardly shifts the others.
  const double pull = meanDiagonal > 0 ? meanDiagonal * 1e-6 : 1.0;
  Eigen::VectorXd guess(n);
  for (std::size_t v = 0; v < movable.size(); ++v) {
    const auto node = static_cast<std::size_t>(movable[v]);
    const auto row = static_cast<Eigen::Index>(v);
    double d = diagonal[v] + pull;
    rhs[row] += pull * settings.home;
    if (!settings.anchors.empty() && settings.anchorStrength > 0) {
      const double target = settings.anchors[node];
      // Dividing by the distance makes the pull at the current corner equal to anchorStrength
      // however far the target is, beyond `shortest`.
      const double w =
          settings.anchorStrength / std::max(std::abs(corner[node] - target), shortest);
      d += w;
      rhs[row] += w * target;
    }
    entries.emplace_back(row, row, d);
    guess[row] = corner[node];
  }

  Eigen::SparseMatrix<double> matrix(n, n);
  matrix.setFromTriplets(entries.begin(), entries.end());
  Eigen::ConjugateGradient<Eigen::SparseMatrix<double>, Eigen::Lower | Eigen::Upper> solver;
  solver.setMaxIterations(settings.maxIterations);
  solver.setTolerance(settings.tolerance);
  solver.compute(matrix);
  const Eigen::VectorXd solution = solver.solveWithGuess(rhs, guess);
  // Checked before any write, so a failed solve leaves `corner` as it was.
  if (!solution.allFinite()) {
    return false;
  }
  for (std::size_t v = 0; v < movable.size(); ++v) {
    corner[static_cast<std::size_t>(movable[v])] = solution[static_cast<Eigen::Index>(v)];
  }
  return true;
}

}  // namespace orvalen
