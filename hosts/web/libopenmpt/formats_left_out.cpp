// Compiled into the page's libopenmpt (build.sh) in place of the loaders of every module format
// but the ProTracker family's (soundlib/Load_mod.cpp: MOD, M15, PT36, ICE, which stays as it
// is), so that the page carries only what a MOD needs. Each format left out is one that does
// not exist: its probe never claims a file, its reader never reads one, and the library goes
// on to the next format in its order as it does past any format that refuses the bytes.
// The containers (MMCMP, PP20, XPK, UMX) stay, unpacked as before.
//
// Built with the library's own include paths and definitions, against Debian's source of it.
#include "stdafx.h"

#include "Loaders.h"

OPENMPT_NAMESPACE_BEGIN

#define TOVRA_FORMAT_LEFT_OUT(format)                                                              \
    CSoundFile::ProbeResult CSoundFile::ProbeFileHeader##format(MemoryFileReader, const uint64*) { \
        return ProbeFailure;                                                                       \
    }                                                                                              \
    bool CSoundFile::Read##format(FileReader&, ModLoadingFlags) {                                  \
        return false;                                                                              \
    }

TOVRA_FORMAT_LEFT_OUT(669)
TOVRA_FORMAT_LEFT_OUT(AMF_Asylum)
TOVRA_FORMAT_LEFT_OUT(AMF_DSMI)
TOVRA_FORMAT_LEFT_OUT(AMS)
TOVRA_FORMAT_LEFT_OUT(AMS2)
TOVRA_FORMAT_LEFT_OUT(C67)
TOVRA_FORMAT_LEFT_OUT(DBM)
TOVRA_FORMAT_LEFT_OUT(DIGI)
TOVRA_FORMAT_LEFT_OUT(DMF)
TOVRA_FORMAT_LEFT_OUT(DSM)
TOVRA_FORMAT_LEFT_OUT(DSym)
TOVRA_FORMAT_LEFT_OUT(DTM)
TOVRA_FORMAT_LEFT_OUT(FAR)
TOVRA_FORMAT_LEFT_OUT(FMT)
TOVRA_FORMAT_LEFT_OUT(GDM)
TOVRA_FORMAT_LEFT_OUT(IMF)
TOVRA_FORMAT_LEFT_OUT(IT)
TOVRA_FORMAT_LEFT_OUT(ITP)
TOVRA_FORMAT_LEFT_OUT(MDL)
TOVRA_FORMAT_LEFT_OUT(MED)
TOVRA_FORMAT_LEFT_OUT(MID)
TOVRA_FORMAT_LEFT_OUT(MO3)
TOVRA_FORMAT_LEFT_OUT(MT2)
TOVRA_FORMAT_LEFT_OUT(MTM)
TOVRA_FORMAT_LEFT_OUT(MUS_KM)
TOVRA_FORMAT_LEFT_OUT(OKT)
TOVRA_FORMAT_LEFT_OUT(PLM)
TOVRA_FORMAT_LEFT_OUT(PSM)
TOVRA_FORMAT_LEFT_OUT(PSM16)
TOVRA_FORMAT_LEFT_OUT(PTM)
TOVRA_FORMAT_LEFT_OUT(S3M)
TOVRA_FORMAT_LEFT_OUT(SFX)
TOVRA_FORMAT_LEFT_OUT(STM)
TOVRA_FORMAT_LEFT_OUT(STX)
TOVRA_FORMAT_LEFT_OUT(STP)
TOVRA_FORMAT_LEFT_OUT(SymMOD)
TOVRA_FORMAT_LEFT_OUT(UAX)
TOVRA_FORMAT_LEFT_OUT(ULT)
TOVRA_FORMAT_LEFT_OUT(WAV)
TOVRA_FORMAT_LEFT_OUT(XM)
TOVRA_FORMAT_LEFT_OUT(AM)
TOVRA_FORMAT_LEFT_OUT(J2B)

#undef TOVRA_FORMAT_LEFT_OUT

// The sample packings only those formats' readers ask for: nothing is unpacked.
void AMSUnpack(mpt::const_byte_span, mpt::byte_span, int8) {}
uintptr_t DMFUnpack(FileReader&, uint8*, uint32) {
    return 0;
}

OPENMPT_NAMESPACE_END
