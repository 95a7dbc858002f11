// Lazy entity relationships: the accessors of an entity relationship
// property call Zolv_entityRelationshipRead / Written, and the data layer's
// entity manager attaches loading state through the EntityRelationshipRuntime
// natives. The state of (owner, name) lives in the owner, in the hidden
// pointer field relationshipStateKey(name); the value itself in the backing
// field "_" + name.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
void *Zolv_entityRelationshipRead(void *owner, const char *name, void *current);
void Zolv_entityRelationshipWritten(void *owner, const char *name, void *value);
void zolv_data_internal_EntityRelationshipRuntime_initialize(void *owner, const char *name, bool loaded,
                                                             void *identityHint, void *loader, void *loaderOwner,
                                                             const char *loaderName);
void zolv_data_internal_EntityRelationshipRuntime_detach(void *owner, const char *name);
void *zolv_data_internal_EntityRelationshipRuntime_identityHint(void *owner, const char *name);
bool zolv_data_internal_EntityRelationshipRuntime_loaded(void *owner, const char *name);
void *zolv_data_internal_EntityRelationshipRuntime_rawValue(void *owner, const char *name);
}

namespace zolv::runtime::query {

// One relationship's loading state: a 40-byte collected block, so that the
// objects it points to live as long as the owner keeps it.
struct EntityRelationshipState {
  std::uint8_t loaded;
  std::uint8_t loading;
  void *identityHint;
  void *loader;
  void *loaderOwner;
  char *loaderName;
};
static_assert(sizeof(EntityRelationshipState) == 40, "the relationship state is one 40-byte block");

// The owner's field that holds the state: the unit separator, then
// "zolv.relationship." and the name.
std::string relationshipStateKey(const char *name);
// The state of (owner, name), created when missing and create is set; null
// for a null owner, a null or empty name, or no state.
EntityRelationshipState *relationshipStateOf(void *owner, const char *name, bool create);
// The backing field "_" + name, never loading; null for a null owner or a
// null or empty name.
void *relationshipRawValue(void *owner, const char *name);

} // namespace zolv::runtime::query
