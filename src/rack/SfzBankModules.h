#pragma once

// The SFZ sampler as the module registry knows it: the factory makes and loads a sampler for a
// description of format "SFZ" (its identifier the bank's path), and the catalogue's instrument
// list gains one entry per SFZ bank found in the user folder "SampleBanks" and in the folder of
// the setting "sfzs" (sub-folders included, at most the first 1000 files of each folder). The
// catalogue describes banks without reading them, so a broken bank is listed and fails only
// when it is loaded.
//
// Message thread.

class ModuleRegistry;

/** Registers the "SFZ" format (the factory's third format) and the bank folders' entries. */
void registerSfzBanks (ModuleRegistry& registry);
