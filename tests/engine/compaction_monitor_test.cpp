// The engine's monitor: a compaction reports its phases in order with
// progress that never runs backwards, and a stop asked for at any
// checkpoint ends it with E_ABORT's failure and no destination left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/compact_request.h"
#include "engine/compaction_job.h"
#include "engine/compaction_monitor.h"
#include "jet/writer/database_writer.h"
#include "jet/table/tdef_writer.h"
#include "platform/text/utf16.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The arguments of one Progress call, kept in order of arrival so that neighbours can be compared.
struct Report {
    CompactionPhase phase;
    uint64_t done;
    uint64_t total;
};

// Records every checkpoint; asks to stop at the n-th one of `stopIn`, or
// with n = 0 at its last one (done == total), or with n < 0 never.
class RecordingMonitor final : public CompactionMonitor {
public:
    // Registers the object for its whole lifetime, so a test must create it before RunCompaction
    // and keep it in scope until that returns.
    RecordingMonitor(CompactionPhase stopIn, int stopAt) : stopIn_(stopIn), stopAt_(stopAt) {
        SetCompactionMonitor(this);
    }
    // Without this the engine would keep a pointer to a destroyed monitor and the next compaction
    // would report to it.
    ~RecordingMonitor() { SetCompactionMonitor(nullptr); }

    void Progress(CompactionPhase phase, uint64_t done, uint64_t total) noexcept override {
        const std::lock_guard lock(mutex_);
        reports_.push_back({phase, done, total});
        // Reports of other phases are recorded above but do not count towards the stop.
        if (phase != stopIn_ || stopAt_ < 0) return;
        // The conditional chooses between two rules. With stopAt_ 0 the stop comes when done
        // equals total, and total > 0 keeps a report of 0 out of 0 from passing as the last.
        // Otherwise seen_ counts this phase's reports: with stopAt_ 3 the first two only raise it
        // and the third sets stop_. Once set, stop_ is not cleared.
        if (stopAt_ == 0 ? total > 0 && done == total : ++seen_ == stopAt_) stop_ = true;
    }
    bool StopRequested() const noexcept override { return stop_; }
    // Returns a copy taken under the lock, so the caller can walk it without holding the mutex.
    std::vector<Report> Reports() {
        const std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    CompactionPhase stopIn_;
    int stopAt_;
    int seen_ = 0;
    bool stop_ = false;
    std::mutex mutex_;
    std::vector<Report> reports_;
};

// A source large enough for several row checkpoints.
class MonitoredCompaction : public testing::Test {
protected:
    void SetUp() override {
        jet::TableModel people;
        people.definition.name = u"People";
        jet::ColumnDef id = jet::MakeColumn(u"ID", jet::ColumnType::Long);
        jet::ColumnDef name = jet::MakeColumn(u"Name", jet::ColumnType::Text, 40);
        // MakeColumn is not told the column's position, so the second column gets its number and
        // order by hand.
        name.number = 1;
        name.order = 1;
        people.definition.columns = {id, name};
        // Values follow the order of the columns: an int32_t for the Long, then a string for the
        // Text.
        for (int i = 0; i < 10000; ++i) people.rows.push_back({int32_t{i}, std::u16string(u"张三")});
        std::vector<jet::TableModel> tables;
        tables.push_back(std::move(people));
        jet::WriteDatabaseFile(jet::MakeNewDatabase({}, std::move(tables)), Source());
    }

    std::string Source() const { return (folder.Path() / "shop.mdb").string(); }
    // Lies in the same folder as the source, so one listing of that folder shows whatever a
    // stopped run leaves.
    std::string Destination() const { return (folder.Path() / "EFTemp.~mdb").string(); }

    CompactRequest Request() const {
        return {platform::text::FromUtf8(Source()), platform::text::FromUtf8(Destination()), kChinesePrc};
    }

    test_support::TempFolder folder;
};

TEST_F(MonitoredCompaction, PhasesComeInOrderAndProgressNeverRunsBack) {
    // With -1 the monitor only records, and the phase passed beside it has no effect.
    RecordingMonitor monitor(CompactionPhase::Reading, -1);
    RunCompaction(Request());
    const std::vector<Report> reports = monitor.Reports();
    // Must be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front().phase, CompactionPhase::Reading);
    EXPECT_EQ(reports.back().phase, CompactionPhase::Checking);
    EXPECT_EQ(reports.back().done, reports.back().total);
    size_t rowReports = 0;
    for (size_t i = 1; i < reports.size(); ++i) {
        const Report& before = reports[i - 1];
        const Report& now = reports[i];
        // Comparing phases as integers relies on the enumerators being declared in the order in
        // which the phases run.
        EXPECT_GE(static_cast<int>(now.phase), static_cast<int>(before.phase)) << "report " << i;
        // Progress is compared only within a phase, since done may start again from a lower value
        // in the next one.
        if (now.phase == before.phase) {
            EXPECT_GE(now.done, before.done) << "report " << i;
        }
        // A Writing report with done at 0 is not taken as a row checkpoint, and its total is left
        // unchecked.
        if (now.phase == CompactionPhase::Writing && now.done > 0) {
            ++rowReports;
            EXPECT_LE(now.done, now.total);
            EXPECT_GE(now.total, 10000u) << "the total counts the source's rows";
        }
    }
    EXPECT_GE(rowReports, 4u) << "10000 rows should pass several row checkpoints";
    EXPECT_TRUE(fs::exists(Destination()));
}

struct StopCase {
    const char* name;
    CompactionPhase phase;
    int at;  // the n-th checkpoint of that phase, 0 for its last
};

// The fixture already derives from testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StoppedCompaction : public MonitoredCompaction, public testing::WithParamInterface<StopCase> {};

TEST_P(StoppedCompaction, LeavesNoDestinationAndTheSourceAsItWas) {
    const auto before = test_support::ReadFile(platform::text::FromUtf8(Source()));
    RecordingMonitor monitor(GetParam().phase, GetParam().at);
    EXPECT_THROW(RunCompaction(Request()), CompactionStopped);
    EXPECT_FALSE(fs::exists(Destination()));
    EXPECT_EQ(test_support::ReadFile(platform::text::FromUtf8(Source())), before);
    std::vector<std::string> left;
    // Lists everything in the folder, so a leftover file under any other name fails the test too.
    for (const auto& entry : fs::directory_iterator(folder.Path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"shop.mdb"});
}

// AmongTheRows needs at least three Writing reports, which the 10000 rows provide. AfterTheCheck
// stops at the final Checking report, when the work is complete, and the destination must still be
// gone.
INSTANTIATE_TEST_SUITE_P(
    AtEachKindOfCheckpoint, StoppedCompaction,
    testing::Values(StopCase{"BeforeReading", CompactionPhase::Reading, 1},
                    StopCase{"BeforeWriting", CompactionPhase::Writing, 1},
                    StopCase{"AmongTheRows", CompactionPhase::Writing, 3},
                    StopCase{"WhileChecking", CompactionPhase::Checking, 1},
                    StopCase{"AfterTheCheck", CompactionPhase::Checking, 0}),
    [](const testing::TestParamInfo<StopCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace engine
