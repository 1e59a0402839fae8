#pragma once

// What the small LV2 test hosts on lilv share: finding the plug-in, from the bundles lilv has
// loaded or from a bundle folder of its own, and the features a host hands the plug-in as a real
// host does (the URID map and unmap, the options with the block lengths and the sample rate, and
// bounded block lengths).
//
// The hosts' own thread only.

#include "HostUridMap.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <array>
#include <cstdint>
#include <string>

/** The plug-in of uri among those the world has loaded, or nullptr. */
inline const LilvPlugin* findPlugin (LilvWorld* world, const char* uri)
{
    LilvNode* node = lilv_new_uri (world, uri);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), node);
    lilv_node_free (node);
    return plugin;
}

/** Loads the bundle at bundlePath (its folder, ending in a slash, as LV2 gives bundle paths) and
    answers its plug-in of uri, or nullptr. */
inline const LilvPlugin* loadBundlePlugin (LilvWorld* world, const std::string& bundlePath, const char* uri)
{
    LilvNode* bundle = lilv_new_file_uri (world, nullptr, bundlePath.c_str());
    lilv_world_load_bundle (world, bundle);
    lilv_node_free (bundle);
    return findPlugin (world, uri);
}

/** The features for a plug-in's instantiate: blocks of 1 to maxBlockLength samples (maxBlockLength
    the nominal one) at sampleRate. URIs map through uris, by HostUridMap's map unless the host
    gives a map of its own, which must map through uris too. */
class HostFeatures
{
public:
    HostFeatures (HostUridMap& uris, std::int32_t maxBlockLength, float sampleRate)
        : HostFeatures (uris, maxBlockLength, sampleRate, { &uris, HostUridMap::map })
    {
    }

    HostFeatures (HostUridMap& uris, std::int32_t maxBlockLength, float sampleRate, LV2_URID_Map map)
        : mapData (map),
          unmapData { &uris, HostUridMap::unmap },
          maxBlock (maxBlockLength),
          rate (sampleRate)
    {
        const LV2_URID atomInt = HostUridMap::map (&uris, LV2_ATOM__Int);
        const LV2_URID atomFloat = HostUridMap::map (&uris, LV2_ATOM__Float);
        const auto option = [&uris] (const char* key, LV2_URID type, std::uint32_t size, const void* value) {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, HostUridMap::map (&uris, key), size, type, value };
        };

        options = { option (LV2_BUF_SIZE__minBlockLength, atomInt, sizeof (std::int32_t), &minBlock),
                    option (LV2_BUF_SIZE__maxBlockLength, atomInt, sizeof (std::int32_t), &maxBlock),
                    option (LV2_BUF_SIZE__nominalBlockLength, atomInt, sizeof (std::int32_t), &maxBlock),
                    option ("http://lv2plug.in/ns/ext/parameters#sampleRate", atomFloat, sizeof (float), &rate),
                    LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    }

    HostFeatures (const HostFeatures&) = delete;
    HostFeatures& operator= (const HostFeatures&) = delete;

    /** The whole list, ended by nullptr. */
    const LV2_Feature* const* list() const { return features.data(); }

    /** The map and the unmap alone, for an editor's own list. */
    const LV2_Feature* map() const { return &mapFeature; }
    const LV2_Feature* unmap() const { return &unmapFeature; }

private:
    LV2_URID_Map mapData;
    LV2_URID_Unmap unmapData;
    const std::int32_t minBlock = 1;
    const std::int32_t maxBlock;
    const float rate;
    std::array<LV2_Options_Option, 5> options {};

    const LV2_Feature mapFeature { LV2_URID__map, &mapData };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &unmapData };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, options.data() };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const std::array<const LV2_Feature*, 5> features { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature,
                                                       nullptr };
};
