// Keeping a collection's vocabulary B-tree in step with the writes to its catalog.
#pragma once

#include <memory>

#include "engine/store/upper_layers.h"

namespace orvex {

/// What `zrapiini` installs, so that collections open their trees and load their definitions.
std::unique_ptr<VocabularyLayer> make_vocabulary_layer();

}  // namespace orvex
