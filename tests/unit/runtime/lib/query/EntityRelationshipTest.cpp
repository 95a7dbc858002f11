// Lazy entity relationships: the lifecycle of a relationship's state, the
// loader's arguments, and the generic field walkers (equality, hashing,
// copies, JSON, rendering), which never see the hidden state field.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/core/frames/PendingErrors.h"
#include "runtime/core/values/DeepCopy.h"
#include "runtime/core/values/StructuralHash.h"
#include "runtime/core/values/ValueDisplay.h"
#include "runtime/core/values/ValueEquality.h"
#include "runtime/lib/io/JsonText.h"
#include "tests/unit/runtime/lib/query/RelationshipFixture.h"

namespace zolv::runtime::testing {
namespace {

namespace rq = zolv::runtime::query;

// Gives null and nameless customers texts of their own, so the expectations can be plain strings
// and no std::string is built from a null pointer.
std::string customerName(void *customer) {
  if (customer == nullptr) return "<null>";
  const char *name = static_cast<const char *>(Zolv_getField_ptr(customer, "_name"));
  return name == nullptr ? "<no name>" : name;
}

// Clears the error as it reads it, so a second call gives "" and an error cannot be mistaken for
// that of a later step.
std::string pendingText() {
  if (!hasPendingError()) return "";
  std::string text = std::string(Zolv_lastErrorTypeName()) + ": " + Zolv_lastErrorMessage();
  clearPendingError();
  return text;
}

// Fixes the relationship name and the hint and passes a null loader owner, for which the loader is
// handed the order itself. Tests that need another owner or their own hint call the native
// directly.
void initialize(void *order, bool loaded, void *loader, const char *loaderName = nullptr) {
  zolv_data_internal_EntityRelationshipRuntime_initialize(order, "customer", loaded, runtimeText("hint"), loader, nullptr,
                                                          loaderName);
}

struct Read {
  std::string customer;  // the value the getter returns, by its name
  std::string error;     // the pending error it leaves
  bool loadedAfter;
};

// One row of the table: setUp prepares a fresh order, then the reads run in turn on that same
// order. The second read shows whether the first one's result, or its failure, lasts.
struct LifecycleCase {
  const char *rule;
  LoaderMode mode;
  std::function<void(void *order)> setUp;
  std::vector<Read> reads;  // two reads in a row
  // The total over both reads: 1 means the second was served from the stored value, 2 that the
  // loader ran again, 0 that it was never needed.
  int loaderRuns;
};

TEST(EntityRelationship, LifecycleRules) {
  // Its name differs from the "loaded" customer of the loader, so the name a read returns tells
  // which of the two sources it came from.
  void *stored = Zolv_allocObject(customerType().c_str());
  Zolv_setField_ptr(stored, "_name", runtimeText("stored"));
  const std::string detached = "zolv.data.UnloadedRelationshipException: Cannot load detached relationship 'customer'";
  const LifecycleCase cases[] = {
      {"no state: reads return the backing field", LoaderMode::Store,
       [&](void *order) { Zolv_setField_ptr(order, "_customer", stored); },
       {{"stored", "", true}, {"stored", "", true}}, 0},
      {"no state, null field: null and no error", LoaderMode::Store, [](void *) {},
       {{"<null>", "", true}, {"<null>", "", true}}, 0},
      {"unloaded with a loader: the first read loads, once", LoaderMode::Store,
       [](void *order) { initialize(order, false, newLoader()); }, {{"loaded", "", true}, {"loaded", "", true}}, 1},
      {"initialised loaded: the backing field", LoaderMode::Store,
       [&](void *order) {
         // The field is filled before the state is declared loaded. The loader is handed over all
         // the same, and the expected 0 runs show that it is ignored.
         Zolv_setField_ptr(order, "_customer", stored);
         initialize(order, true, newLoader());
       },
       {{"stored", "", true}, {"stored", "", true}}, 0},
      {"a write marks it loaded, whatever it was", LoaderMode::Store,
       [&](void *order) {
         // A write is two steps, the store into the field and then the notice that marks the state
         // loaded. The loader given here must not run afterwards and replace "stored".
         initialize(order, false, newLoader());
         Zolv_setField_ptr(order, "_customer", stored);
         Zolv_entityRelationshipWritten(order, "customer", stored);
       },
       {{"stored", "", true}, {"stored", "", true}}, 0},
      {"detach: an unloaded relationship fails on read", LoaderMode::Store,
       [](void *order) {
         // After the detach the loader is no longer used: both reads raise the error, the
         // relationship still counts as unloaded, and the run count stays at 0.
         initialize(order, false, newLoader());
         zolv_data_internal_EntityRelationshipRuntime_detach(order, "customer");
       },
       {{"<null>", detached, false}, {"<null>", detached, false}}, 0},
      {"detach: a loaded one keeps working", LoaderMode::Store,
       [&](void *order) {
         Zolv_setField_ptr(order, "_customer", stored);
         initialize(order, true, newLoader());
         zolv_data_internal_EntityRelationshipRuntime_detach(order, "customer");
       },
       {{"stored", "", true}, {"stored", "", true}}, 0},
      {"a failed load stays unloaded and tries again", LoaderMode::Fail,
       [](void *order) { initialize(order, false, newLoader()); },
       {{"<null>", "zolv.data.ProviderExecutionException: store is down", false},
        {"<null>", "zolv.data.ProviderExecutionException: store is down", false}},
       2},
      {"a null loader keeps the earlier one", LoaderMode::Store,
       [](void *order) {
         // The second call brings no loader, and the one from the first call must survive it: the
         // first read still loads, with 1 run in all.
         initialize(order, false, newLoader());
         initialize(order, false, nullptr);
       },
       {{"loaded", "", true}, {"loaded", "", true}}, 1},
  };
  for (const LifecycleCase &c : cases) {
    SCOPED_TRACE(c.rule);
    // The pending error and the loader record are shared with the other cases and tests, so both
    // are reset before each case; otherwise an earlier run would be counted here.
    clearPendingError();
    loaderRecord().runs = 0;
    loaderRecord().mode = c.mode;
    void *order = newOrder(1);
    c.setUp(order);
    for (const Read &expected : c.reads) {
      void *value = readCustomer(order);
      // The error is taken before the next read starts, so each read answers only for its own. In
      // the failing case both reads must raise it anew.
      EXPECT_EQ(pendingText(), expected.error);
      EXPECT_EQ(customerName(value), expected.customer);
      EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_loaded(order, "customer"), expected.loadedAfter);
    }
    EXPECT_EQ(loaderRecord().runs.load(), c.loaderRuns);
  }
  // The record outlives this test, so its mode is left at Store whatever the last row of the table
  // used.
  loaderRecord().mode = LoaderMode::Store;
}

TEST(EntityRelationship, LoaderGetsOwnerAndNameAndReadsTheFieldWhileLoading) {
  clearPendingError();
  LoaderRecord &record = loaderRecord();
  void *order = newOrder(2);
  void *other = newOrder(3);
  record.mode = LoaderMode::ReadWhileLoading;
  record.runs = 0;
  // An empty loader name hands the relationship name over; a null loader
  // owner hands the owner.
  initialize(order, false, newLoader(), "");
  // In this mode the loader reads the same relationship from within its own run. That inner read
  // must return without starting another load, hence exactly one run below.
  EXPECT_EQ(customerName(readCustomer(order)), "loaded");
  EXPECT_EQ(pendingText(), "");
  EXPECT_EQ(record.runs.load(), 1);
  EXPECT_EQ(record.seenOwner, order);
  EXPECT_EQ(record.seenName, "customer");
  EXPECT_EQ(record.readWhileLoading, nullptr);  // the field as it stood, no second load
  // A loader owner and name of the library's choosing are handed over as given.
  record.mode = LoaderMode::Store;
  // A new order, because the first one is loaded by now and a read of it would no longer reach the
  // loader.
  void *third = newOrder(4);
  zolv_data_internal_EntityRelationshipRuntime_initialize(third, "customer", false, nullptr, newLoader(), other,
                                                          "buyer");
  // The returned value does not matter here; the read is needed to make the loader run and fill
  // the record.
  readCustomer(third);
  EXPECT_EQ(pendingText(), "");
  EXPECT_EQ(record.seenOwner, other);
  EXPECT_EQ(record.seenName, "buyer");
}

TEST(EntityRelationship, RawValueIdentityHintAndStateKey) {
  clearPendingError();
  loaderRecord().mode = LoaderMode::Store;
  loaderRecord().runs = 0;
  void *order = newOrder(5);
  // An order that was never initialised has no hint and counts as loaded, so its field is taken as
  // it stands.
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_identityHint(order, "customer"), nullptr);
  EXPECT_TRUE(zolv_data_internal_EntityRelationshipRuntime_loaded(order, "customer"));
  void *hint = runtimeText("customer #7");
  zolv_data_internal_EntityRelationshipRuntime_initialize(order, "customer", false, hint, newLoader(), nullptr,
                                                          nullptr);
  // Compares pointers: the hint comes back as the very object handed in, not as an equal text.
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_identityHint(order, "customer"), hint);
  // rawValue never loads.
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_rawValue(order, "customer"), nullptr);
  // Together with the next line this shows that looking at the raw value neither runs the loader
  // nor marks the relationship loaded.
  EXPECT_EQ(loaderRecord().runs.load(), 0);
  EXPECT_FALSE(zolv_data_internal_EntityRelationshipRuntime_loaded(order, "customer"));
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_rawValue(nullptr, "customer"), nullptr);
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_rawValue(order, ""), nullptr);
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_rawValue(order, nullptr), nullptr);
  // A write clears the hint.
  Zolv_entityRelationshipWritten(order, "customer", nullptr);
  EXPECT_EQ(zolv_data_internal_EntityRelationshipRuntime_identityHint(order, "customer"), nullptr);
  // The state sits under the unit separator, "zolv.relationship." and the name.
  EXPECT_EQ(rq::relationshipStateKey("customer"), std::string("\x1fzolv.relationship.customer"));
  // The state is still there after the write, which cleared the hint but did not remove the state
  // object. The hex escape in the literal ends at "z", which is no hex digit; a name starting with
  // a letter from a to f would be drawn into it.
  EXPECT_NE(Zolv_getField_ptr(order, "\x1fzolv.relationship.customer"), nullptr);
  // Null owners and names have no state and raise nothing.
  EXPECT_EQ(Zolv_entityRelationshipRead(nullptr, "customer", hint), hint);
  zolv_data_internal_EntityRelationshipRuntime_initialize(nullptr, "customer", false, nullptr, nullptr, nullptr,
                                                          nullptr);
  zolv_data_internal_EntityRelationshipRuntime_detach(order, nullptr);
  EXPECT_EQ(pendingText(), "");
}

// A failed write returns its error type and message in place of the partial output, so a mismatch
// shows the cause.
std::string jsonOf(void *value) {
  std::string out, errorType, errorMessage;
  if (!writeJsonValue(value, false, 0, out, errorType, errorMessage)) return "<" + errorType + ": " + errorMessage + ">";
  return out;
}

// An order beside a twin without state: the walkers see the same fields.
TEST(EntityRelationship, FieldWalkersSkipTheHiddenState) {
  clearPendingError();
  loaderRecord().mode = LoaderMode::Store;
  // All the orders here get the same number, so they differ only in the customer and the hidden
  // state. This one never gets a state.
  void *plain = newOrder(9);
  void *unloaded = newOrder(9);
  initialize(unloaded, false, newLoader());
  void *loaded = newOrder(9);
  initialize(loaded, false, newLoader());
  // The read has to come before the next line: until the loader has run, the field is empty and
  // the twin would receive null.
  readCustomer(loaded);
  Zolv_setField_ptr(plain, "_customer", Zolv_getField_ptr(loaded, "_customer"));
  void *unloadedTwin = newOrder(9);
  for (void *entity : {unloaded, loaded}) {
    SCOPED_TRACE(entity == loaded ? "loaded" : "unloaded");
    void *twin = entity == loaded ? plain : unloadedTwin;
    // Equality is checked in both directions, because a walk over the fields of one side alone
    // would meet the hidden state in only one of them. Equal values must also hash alike.
    EXPECT_TRUE(Zolv_deepEquals(entity, twin));
    EXPECT_TRUE(Zolv_deepEquals(twin, entity));
    EXPECT_EQ(zolv_Object_hash(entity), zolv_Object_hash(twin));
    void *copy = zolv_Object_deepCopy(entity);
    ASSERT_NE(copy, nullptr);
    // The copy carries no state, so it follows the rule for orders without one: it counts as
    // loaded and reads return its own field, which is null for a copy of the unloaded order.
    EXPECT_EQ(Zolv_getField_ptr(copy, rq::relationshipStateKey("customer").c_str()), nullptr);
    EXPECT_TRUE(Zolv_deepEquals(copy, twin));
    EXPECT_EQ(jsonOf(entity), jsonOf(twin));
    EXPECT_EQ(jsonOf(entity).find('\x1f'), std::string::npos);
    const std::string shown = formatValueForDisplay(entity);
    // The display text is searched for the separator and for a word of the state key, so the key
    // is noticed even if the separator were shown in another form.
    EXPECT_EQ(shown.find('\x1f'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("relationship"), std::string::npos) << shown;
    EXPECT_EQ(pendingText(), "");
  }
}

} // namespace
} // namespace zolv::runtime::testing
