#pragma once

// The URID map and unmap features of the small LV2 test hosts: each URI gets the next number,
// from 1, the first time it is asked for.
//
// The hosts' own thread only.

#include <lv2/urid/urid.h>

#include <string>
#include <vector>

struct HostUridMap
{
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<HostUridMap*> (handle);

        for (std::size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return (LV2_URID) (i + 1);

        self.uris.emplace_back (uri);
        return (LV2_URID) self.uris.size();
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<HostUridMap*> (handle);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }
};
