/*
 * Holds the one instantiation that the header's extern template declaration relies on.
 */
#include "anneal/placement.h"

namespace orvalen {

template class BasicPlacement<PlacementCost>;

}  // namespace orvalen
