// The module's descriptor, the one symbol the module exports.
#pragma once

namespace vantorel {

// Host thread, once after loading: the non-null start-up token.
void* moduleStartup() noexcept;

} // namespace vantorel
