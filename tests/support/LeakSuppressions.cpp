// The LeakSanitizer suppressions the sanitized test program is built with (the runtime asks for
// them when it starts, so every way of running the tests has them). Only code outside this
// repository may be listed here, each entry with the reason; a leak in our own code is fixed,
// never suppressed.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    // lilv, the LV2 host library JUCE's LV2 format compiles in: every search of LV2 folders loads
    // the world's plug-in classes again and drops the ones it had loaded before, with their names
    // (the allocation stacks end in lilv's own functions: lilv_world_load_plugin_classes,
    // lilv_strdup, lilv_node_new_from_node).
    return "leak:lilv_\n";
}
