#pragma once
// Every kind of damage the repair is measured on, in the order the figures
// are printed: a name for the tables and one function making its variants.
#include <array>

#include "tests/malformed/damage/byte_damage.h"
#include "tests/malformed/damage/cut_damage.h"
#include "tests/malformed/damage/map_damage.h"
#include "tests/malformed/damage/page_damage.h"

namespace malformed::damage {

struct Kind {
    const char* name;
    Variants (*make)(const Source&, Dice&);
};

inline constexpr std::array kKinds{
    Kind{"bytes: data page", DataPageBytes},
    Kind{"bytes: long-value page", LongValuePageBytes},
    Kind{"bytes: index page", IndexPageBytes},
    Kind{"bytes: definition page", DefinitionPageBytes},
    Kind{"bytes: catalog page", CatalogPageBytes},
    Kind{"bytes: header in mask", HeaderBytesInMask},
    Kind{"bytes: header outside mask", HeaderBytesOutsideMask},
    Kind{"bytes flipped at random", BytesFlippedAtRandom},
    Kind{"page zeroed", DataPageZeroed},
    Kind{"page of another table", PageOfAnotherTable},
    Kind{"page from an older copy", PageFromOlderCopy},
    Kind{"long value of another table", LongValuePageOfAnotherTable},
    Kind{"index leaves swapped", IndexLeavesSwapped},
    Kind{"definition overwritten", DefinitionPartlyOverwritten},
    Kind{"pages of several kinds", PagesOfSeveralKinds},
    Kind{"all after page 1 zeroed", AllAfterTwoPagesZeroed},
    Kind{"cut at a page boundary", CutAtPageBoundary},
    Kind{"cut inside a page", CutInsidePage},
    Kind{"catalog cut", CatalogCut},
    Kind{"usage-map bit cleared", UsageMapBitCleared},
    Kind{"usage map: another's page", UsageMapNamingAnothersPage},
    Kind{"row offset outside page", RowOffsetsOutsidePage},
    Kind{"torn write", TornWrite},
    Kind{"stale row counts", StaleRowCounts},
};

}  // namespace malformed::damage
