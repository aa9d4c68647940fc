#include "lzh/codec_work.h"

#include <new>

#include "base/fatal_error.h"

namespace tolvex {
namespace {

// The memory of the last codec that was given up, kept for the next one: a
// process that runs the tool many times (the fuzz targets run it once per
// input) zero-fills warm memory instead of page-faulting fresh memory.
void* g_spare = nullptr;

void GiveUp(CodecWork* work) {
  work->~CodecWork();
  if (g_spare == nullptr)
    g_spare = work;
  else
    ::operator delete(work);
}

}  // namespace

CodecWork& AcquireWork(CodecState& codec) {
  if (!codec.work) {
    void* memory = g_spare != nullptr ? g_spare : ::operator new(sizeof(CodecWork), std::nothrow);
    if (memory == nullptr) FatalError("Out of memory.");
    g_spare = nullptr;
    // Value-initialised: zero-filled, so that no output depends on what the
    // memory held before.
    codec.work.reset(new (memory) CodecWork(), GiveUp);
  }
  return *codec.work;
}

}  // namespace tolvex
