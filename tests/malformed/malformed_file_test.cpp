// Damaged variants of real databases — cut at every page boundary, or with
// bytes changed at random (fixed seed) in pages of one kind — go through the
// reader and the whole compaction. Each must end in an engine error with a
// message or in a copy that reads back whole; a crash, a sanitizer report,
// another exception, a hang (the ctest timeout) or a huge allocation (the
// sanitizer's allocation limit) fails the test.
#include <gtest/gtest.h>

#include "tests/support/missing_resource.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "jet/format/jet_version.h"
#include "tests/malformed/holdings.h"
#include "tests/malformed/whole_compaction.h"

namespace {

const std::string kCorpus = std::string(AC_SHARED_DIR) + "/corpus/";

// A Jet 3 file, a Jet 4 2052 file with long memos, a Jet 4 file with several indexes.
const char* const kFiles[] = {
    "jackcess/V1997/testV1997.mdb",
    "cn/chenchungqi+city_news_system/eWebEditor__db__2ewebeditor.mdb",
    "cn/oudream+wwwroot/100asp__91__BBS.MDB",
};

enum class Damage { Truncation, Header, TableDefinition, Data, LongValue, Index };

const char* NameOf(Damage d) {
    switch (d) {
        case Damage::Truncation: return "Truncation";
        case Damage::Header: return "Header";
        case Damage::TableDefinition: return "TableDefinition";
        case Damage::Data: return "Data";
        case Damage::LongValue: return "LongValue";
        case Damage::Index: return "Index";
    }
    return "?";
}

std::vector<uint8_t> ReadCorpusFile(const std::string& name) {
    std::ifstream in(kCorpus + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

size_t PageSizeOfFile(const std::vector<uint8_t>& bytes) {
    return bytes.size() > 0x14 && bytes[0x14] == 0 ? jet::kJet3PageSize : jet::kJet4PageSize;
}

// Which kind of page `page` is, by its type byte (and, for data pages that
// hold long values, the "LVAL" mark after the header's first word).
bool PageIs(Damage kind, const uint8_t* page, size_t number) {
    const bool longValue = page[0] == 0x01 && page[4] == 'L' && page[5] == 'V' && page[6] == 'A' && page[7] == 'L';
    switch (kind) {
        case Damage::Header: return number == 0;
        case Damage::TableDefinition: return page[0] == 0x02;
        case Damage::Data: return page[0] == 0x01 && !longValue;
        case Damage::LongValue: return longValue;
        case Damage::Index: return page[0] == 0x03 || page[0] == 0x04;
        case Damage::Truncation: return false;
    }
    return false;
}

struct Variant {
    std::string what;
    std::vector<uint8_t> bytes;
};

std::vector<Variant> Truncations(const std::vector<uint8_t>& original, size_t pageSize) {
    std::vector<Variant> variants;
    for (size_t end = 0; end < original.size(); end += pageSize)
        variants.push_back({"cut to " + std::to_string(end) + " bytes",
                            std::vector<uint8_t>(original.begin(), original.begin() + static_cast<ptrdiff_t>(end))});
    // A cut inside the last page and inside the header.
    variants.push_back({"cut inside the last page", std::vector<uint8_t>(original.begin(), original.end() - 1)});
    variants.push_back({"cut inside the header", std::vector<uint8_t>(original.begin(), original.begin() + 100)});
    return variants;
}

constexpr int kChangesPerKind = 48;

std::vector<Variant> ByteChanges(const std::vector<uint8_t>& original, size_t pageSize, Damage kind, uint32_t seed) {
    std::vector<size_t> pages;
    for (size_t p = 0; (p + 1) * pageSize <= original.size(); ++p)
        if (PageIs(kind, original.data() + p * pageSize, p)) pages.push_back(p);
    std::vector<Variant> variants;
    if (pages.empty()) return variants;
    std::mt19937 random(seed);
    for (int i = 0; i < kChangesPerKind; ++i) {
        Variant v{"", original};
        const size_t page = pages[random() % pages.size()];
        // Mostly a few bytes, sometimes a burst; header changes stay in its used part.
        const size_t span = kind == Damage::Header ? 0x300 : pageSize;
        const int count = i % 8 == 7 ? 32 : 1 + static_cast<int>(random() % 4);
        v.what = "page " + std::to_string(page) + ":";
        for (int c = 0; c < count; ++c) {
            const size_t offset = random() % span;
            const uint8_t value = i % 3 == 0 ? static_cast<uint8_t>(random()) : static_cast<uint8_t>(0xFF * (random() % 2));
            v.bytes[page * pageSize + offset] = value;
            if (c < 4) v.what += " [" + std::to_string(offset) + "]=" + std::to_string(value);
        }
        variants.push_back(std::move(v));
    }
    return variants;
}

struct Case {
    const char* file;
    Damage damage;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.file << ", " << NameOf(c.damage); }

class MalformedFile : public testing::TestWithParam<Case> {};

TEST_P(MalformedFile, EveryVariantIsRefusedOrCompactedIntoAReadableCopy) {
    const Case c = GetParam();
    const std::vector<uint8_t> original = ReadCorpusFile(c.file);
    if (original.empty()) AC_MISSING_RESOURCE() << "corpus file " << c.file << " is missing";
    const size_t pageSize = PageSizeOfFile(original);

    // The undamaged file is the baseline: it compacts, so refusals below come from the damage.
    const malformed::CompactionOutcome baseline = malformed::CompactInMemory(original);
    ASSERT_FALSE(baseline.refusal) << baseline.refusal->what();

    const uint32_t seed = 0x5EED0000u + static_cast<uint32_t>(c.damage) * 97u + static_cast<uint32_t>(original.size());
    const std::vector<Variant> variants = c.damage == Damage::Truncation
                                              ? Truncations(original, pageSize)
                                              : ByteChanges(original, pageSize, c.damage, seed);
    if (variants.empty()) GTEST_SKIP() << c.file << " has no page of this kind";

    int refused = 0;
    int compacted = 0;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.what);
        try {
            const malformed::CompactionOutcome outcome = malformed::CompactInMemory(v.bytes);
            if (outcome.refusal) {
                ++refused;
                EXPECT_STRNE(outcome.refusal->what(), "") << "a refusal without a message";
            } else {
                ++compacted;
                EXPECT_GT(outcome.copyBytes, 0u);
                // A cut may take only pages nothing uses (free pages at the end);
                // one that takes rows must be refused, not compacted without them.
                if (c.damage == Damage::Truncation) {
                    EXPECT_EQ(outcome.tables, baseline.tables) << "a truncated file was compacted with rows missing";
                }
            }
            if (outcome.readProblem) {
                EXPECT_FALSE(outcome.readProblem->empty()) << "a read problem without a message";
            }
        } catch (const malformed::BadCopy& bad) {
            ADD_FAILURE() << "compacted into a bad copy: " << bad.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "ended with an exception that is no engine error: " << e.what();
        }
    }

    std::printf("%s, %s: %zu variants, %d refused, %d compacted\n", c.file, NameOf(c.damage), variants.size(), refused,
                compacted);
}

// Whole pages damaged: each kind of page (by what it holds) zeroed,
// overwritten with a page of another kind, or with another page of its own
// kind. A variant that compacts must keep everything the source holds on
// its other pages: no row, long value or index entry may go missing from a
// copy reported as a success.
struct PageKind {
    const char* name;
    bool (*is)(const uint8_t* page, size_t number);
};

bool IsLval(const uint8_t* p) { return p[0] == 0x01 && p[4] == 'L' && p[5] == 'V' && p[6] == 'A' && p[7] == 'L'; }
uint32_t OwnerOf(const uint8_t* p) { return p[4] | (p[5] << 8) | (p[6] << 16) | (uint32_t{p[7]} << 24); }

const PageKind kPageKinds[] = {
    {"header", [](const uint8_t*, size_t n) { return n == 0; }},
    {"catalog data", [](const uint8_t* p, size_t) { return p[0] == 0x01 && !IsLval(p) && OwnerOf(p) == 2; }},
    {"table data",
     [](const uint8_t* p, size_t) { return p[0] == 0x01 && !IsLval(p) && OwnerOf(p) != 2 && OwnerOf(p) != 0; }},
    {"map host", [](const uint8_t* p, size_t n) { return n > 0 && p[0] == 0x01 && OwnerOf(p) == 0; }},
    {"long value", [](const uint8_t* p, size_t) { return IsLval(p); }},
    {"table definition", [](const uint8_t* p, size_t) { return p[0] == 0x02; }},
    {"index node", [](const uint8_t* p, size_t) { return p[0] == 0x03; }},
    {"index leaf", [](const uint8_t* p, size_t) { return p[0] == 0x04; }},
    {"usage bitmap", [](const uint8_t* p, size_t) { return p[0] == 0x05; }},
};

struct PageVariant {
    std::string what;
    size_t page;
    std::vector<uint8_t> bytes;
};

std::vector<PageVariant> WholePageVariants(const std::vector<uint8_t>& original, size_t pageSize) {
    const size_t count = original.size() / pageSize;
    const auto pagesOf = [&](const PageKind& kind) {
        std::vector<size_t> pages;
        for (size_t p = 0; p < count; ++p)
            if (kind.is(original.data() + p * pageSize, p)) pages.push_back(p);
        return pages;
    };
    const auto overwrite = [&](size_t page, const uint8_t* with) {
        std::vector<uint8_t> bytes = original;
        std::copy(with, with + pageSize, bytes.begin() + static_cast<ptrdiff_t>(page * pageSize));
        return bytes;
    };
    const std::vector<uint8_t> zeros(pageSize, 0);
    std::vector<PageVariant> variants;
    for (const PageKind& kind : kPageKinds) {
        const std::vector<size_t> pages = pagesOf(kind);
        if (pages.empty()) continue;
        // The first, a middle and the last page of the kind.
        std::vector<size_t> chosen{pages.front(), pages[pages.size() / 2], pages.back()};
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
        // A page of another kind to copy over it: a data page for most, an
        // index leaf for data pages.
        const bool dataKind = kind.name == std::string("table data") || kind.name == std::string("catalog data");
        const std::vector<size_t> others = pagesOf(kPageKinds[dataKind ? 7 : 2]);
        for (size_t page : chosen) {
            const std::string where = std::string(kind.name) + " page " + std::to_string(page);
            variants.push_back({where + " zeroed", page, overwrite(page, zeros.data())});
            if (!others.empty() && others.front() != page)
                variants.push_back({where + " overwritten by page " + std::to_string(others.front()), page,
                                    overwrite(page, original.data() + others.front() * pageSize)});
            const size_t twin = pages.front() != page ? pages.front() : pages.back();
            if (twin != page)
                variants.push_back({where + " overwritten by page " + std::to_string(twin) + " of its kind", page,
                                    overwrite(page, original.data() + twin * pageSize)});
        }
    }
    return variants;
}

class WholePageDamage : public testing::TestWithParam<const char*> {};

TEST_P(WholePageDamage, NoCompactionReportedAsSuccessLosesWhatUndamagedPagesHold) {
    const std::vector<uint8_t> original = ReadCorpusFile(GetParam());
    ASSERT_FALSE(original.empty()) << "corpus file " << GetParam() << " is missing";
    const size_t pageSize = PageSizeOfFile(original);
    const auto source = jet::Database::OpenMemory(original, "source");
    const malformed::PageHoldings held = malformed::CountHoldings(*source);

    int refused = 0;
    int compacted = 0;
    const std::vector<PageVariant> variants = WholePageVariants(original, pageSize);
    ASSERT_FALSE(variants.empty());
    for (const PageVariant& v : variants) {
        SCOPED_TRACE(v.what);
        try {
            const malformed::CompactionOutcome outcome = malformed::CompactInMemory(v.bytes);
            if (outcome.refusal) {
                ++refused;
                EXPECT_STRNE(outcome.refusal->what(), "") << "a refusal without a message";
                continue;
            }
            ++compacted;
            const auto copy = jet::Database::OpenMemory(outcome.copy, "copy");
            const malformed::Holdings kept = malformed::CountHoldings(*copy).total;
            for (const std::string& shortfall :
                 malformed::Shortfalls(malformed::HeldOutside(held, static_cast<jet::PageNumber>(v.page)), kept))
                ADD_FAILURE() << "compacted as a success, but " << shortfall;
        } catch (const malformed::BadCopy& bad) {
            ADD_FAILURE() << "compacted into a bad copy: " << bad.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "ended with an exception that is no engine error: " << e.what();
        }
    }
    std::printf("%s, whole pages: %zu variants, %d refused, %d compacted\n", GetParam(), variants.size(), refused,
                compacted);
}

INSTANTIATE_TEST_SUITE_P(Corpus, WholePageDamage, testing::ValuesIn(kFiles), [](const auto& p) {
    std::string name;
    for (const char* c = p.param; *c != '\0'; ++c)
        name += (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ? *c : '_';
    return name;
});

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (const char* file : kFiles)
        for (Damage d : {Damage::Truncation, Damage::Header, Damage::TableDefinition, Damage::Data, Damage::LongValue,
                         Damage::Index})
            cases.push_back({file, d});
    return cases;
}

std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = std::string(NameOf(info.param.damage)) + "_";
    for (const char* p = info.param.file; *p != '\0'; ++p) {
        const char ch = *p;
        name += (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ? ch : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, MalformedFile, testing::ValuesIn(AllCases()), CaseName);

}  // namespace
