#pragma once
// A scriptable stand-in for the JetEngine component, for tests of the
// compaction and of the window.
//
//   platform::com::CoInitialize(nullptr);          // the test thread's apartment
//   test_support::FakeJetEngine engine;            // serves CLSID_JetEngine while it lives
//   engine.Script(test_support::Fail(E_FAIL, u"磁盘已满。"));   // or WriteDestination(...)
//   compaction::CompactAccessDatabase(u"/tmp/t/db.mdb");
//   engine.Calls()[0].destination, engine.Calls()[0].cursor, engine.LiveObjects() ...
//
// Without a script every call copies the source's file to the destination's
// file (the Data Source of each connection string), as a real compaction of
// an already compact database would.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/screen_cursor.h"

namespace test_support {

using platform::com::HRESULT;

// One CompactDatabase call as the engine received it.
struct CompactCall {
    std::u16string source;       // the source connection string
    std::u16string destination;  // the destination connection string
    platform::TCursor cursor;    // the screen cursor while the call ran
};

// What a call does; its result is the call's result.
using CompactAction = std::function<HRESULT(const CompactCall& call)>;

// The Data Source of a connection string, read by the OLE DB rules; raises
// platform::Exception for a malformed string or one without a Data Source.
std::u16string DataSource(const std::u16string& connection);

// Copies the source file to the destination file; fails like an engine
// (file-not-found code and a description) when the source cannot be read.
CompactAction CopySource();
// Writes `content` to the destination file and succeeds.
CompactAction WriteDestination(std::string content);
// Succeeds without writing anything.
CompactAction SucceedWithoutOutput();
// Fails with `hr`, leaving `description` as error information when given one.
CompactAction Fail(HRESULT hr, std::optional<std::u16string> description);

class FakeJetEngine {
public:
    FakeJetEngine();
    FakeJetEngine(const FakeJetEngine&) = delete;
    FakeJetEngine& operator=(const FakeJetEngine&) = delete;
    ~FakeJetEngine();

    // Sets what every following CompactDatabase call does.
    void Script(CompactAction action);
    // When false, new objects answer E_NOINTERFACE to a query for IJetEngine.
    void OfferIJetEngine(bool offer);

    const std::vector<CompactCall>& Calls() const;
    // Engine objects made so far, and those not yet released.
    int CreatedObjects() const;
    int LiveObjects() const;

    struct State;

private:
    std::shared_ptr<State> state_;
    struct Registration;
    std::unique_ptr<Registration> registration_;
};

}  // namespace test_support
