/*
 * Passes each save step name to one hook, swapped atomically, when a hook is set.
 */
#include "qk/save_steps.h"

#include <atomic>

static std::atomic<SaveStepHook> g_hook{nullptr};

void SetSaveStepHook(SaveStepHook hook) { g_hook.store(hook); }

void SaveStep(const wchar_t* step)
{
    if (SaveStepHook hook = g_hook.load()) hook(step);
}
