#pragma once

#include "core/keycodes/keycodes.h"

// Shared between the catalogue's own source files only.
namespace keycodes_internal {

// The storage behind a group, without triggering the first-use build.
KeycodeList& group_storage(KeycodeGroup::Id id);

// Fills the static groups (registers their names and recorder aliases).
void build_static_tables();

}  // namespace keycodes_internal
