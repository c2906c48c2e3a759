#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>

#include "analysis/songanalysis.h"
#include "analysis/voicesettings.h"
#include "engine/settings.h"
#include "song/decodedcopy.h"

// Where the voice of a song sits, whatever the song's format: a song that is not a plain PCM WAV
// file is decoded first into a private temporary folder (removed at the end), as ProcessSong does.
// `progress` gets 0 … 1 over the decoding and the analysis together. An unreadable or mono song
// comes back with the analysis's outcome saying so; a decoding that fails, as Unreadable. With
// `copies`, the decoded copy is taken from there (made there once for whoever else wants it, the
// preview say) rather than made for the analysis alone.
TSongAnalysis AnalyseAnySong(const std::filesystem::path& source, const TAnalysisOptions& options,
                             const std::stop_token& stop = {}, const std::function<void(double)>& progress = {},
                             const std::filesystem::path& tempParent = {}, TDecodedCopies* copies = nullptr);

// The settings of a vocal mode aimed at the voice the suggestion found: balance and correction
// always; the tolerances and the frame length only for vocal removal, whose result the suggestion
// weighs (extraction keeps its own narrow tolerances). Every value is on its control's scale.
TSettings ApplySuggestion(TSettings settings, const TVoiceSuggestion& suggestion);
