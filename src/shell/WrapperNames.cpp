/*
 * Turns JUCE's wrapper and host enumerators into fixed strings through two switches, where several
 * enumerators may share one string. A wrapper type without a case of its own becomes "Undefined",
 * while a host without one is named from the path passed in. getRunningHostName() gathers both
 * arguments from the running process, so getHostName() does no detection and can be called with
 * any pair.
 */
#include "shell/WrapperNames.h"

juce::String getWrapperTypeName (juce::AudioProcessor::WrapperType wrapperType)
{
    using Processor = juce::AudioProcessor;

    // Undefined and Unity break out together with the default, so the return below the switch
    // serves them too.
    switch (wrapperType)
    {
        case Processor::wrapperType_VST3:
            return "VST3";
        case Processor::wrapperType_LV2:
            return "LV2";
        case Processor::wrapperType_Standalone:
            return "Standalone";
        case Processor::wrapperType_VST:
            return "VST";
        case Processor::wrapperType_AudioUnit:
        case Processor::wrapperType_AudioUnitv3:
            return "AudioUnit";
        case Processor::wrapperType_AAX:
            return "AAX";
        case Processor::wrapperType_Undefined:
        case Processor::wrapperType_Unity:
        default:
            break;
    }

    // JUCE 7 has no RTAS wrapper type any more.
    return "Undefined";
}

juce::String getHostName (juce::PluginHostType::HostType hostType, const juce::File& hostPath)
{
    using Host = juce::PluginHostType;

    // Versions of one host fold into one name: AbletonLive6 and AbletonLive8 both give "Ableton
    // Live". An enumerator added by JUCE needs its own case here, or it falls to the file name
    // below.
    switch (hostType)
    {
        case Host::AbletonLive6:
        case Host::AbletonLive7:
        case Host::AbletonLive8:
        case Host::AbletonLiveGeneric:
            return "Ableton Live";
        case Host::AdobePremierePro:
            return "Premiere";
        case Host::AppleLogic:
            return "Logic";
        case Host::CakewalkSonar8:
        case Host::CakewalkSonarGeneric:
            return "Sonar";
        case Host::DigitalPerformer:
            return "Digital Performer";
        case Host::FruityLoops:
            return "FL Studio";
        case Host::MagixSamplitude:
            return "Samplitude";
        case Host::MuseReceptorGeneric:
            return "Receptor";
        case Host::Reaper:
            return "Reaper";
        case Host::SteinbergCubase4:
        case Host::SteinbergCubase5:
        case Host::SteinbergCubase5Bridged:
        case Host::SteinbergCubase6:
        case Host::SteinbergCubase7:
        case Host::SteinbergCubase8:
        case Host::SteinbergCubaseGeneric:
            return "Cubase ";
        case Host::SteinbergNuendo3:
        case Host::SteinbergNuendo4:
        case Host::SteinbergNuendo5:
        case Host::SteinbergNuendoGeneric:
            return "Nuendo";
        case Host::SteinbergWavelab5:
        case Host::SteinbergWavelab6:
        case Host::SteinbergWavelab7:
        case Host::SteinbergWavelab8:
        case Host::SteinbergWavelabGeneric:
            return "WaveLabe";
        case Host::StudioOne:
            return "Studio One";
        case Host::Tracktion3:
        case Host::TracktionGeneric:
            return "Tracktion";
        case Host::WaveBurner:
            return "WaveBurner";
        default:
            break;
    }

    // The last part of the path, with any extension: /opt/tools/myhost gives "myhost", and an
    // empty path gives an empty name.
    return hostPath.getFileName();
}

juce::String getRunningHostName()
{
    // hostApplicationPath is the program that loaded the plug-in; currentExecutableFile could name
    // the plug-in's own binary instead.
    return getHostName (juce::PluginHostType().type, juce::File::getSpecialLocation (juce::File::hostApplicationPath));
}
