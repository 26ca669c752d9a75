#pragma once

// Every text key, grouped by table. X(accessor, "key") declares a key with a plain accessor;
// P(accessor, "key") a key whose accessor takes a placeholder argument and is written by hand.
// "continue" and "delete" are C++ keywords, so their accessors carry a "Label" suffix.

// AppLocalizations
#define ORVANE_APP_TEXT_KEYS(X, P)                                                                           \
    X(cancel, "cancel")                                                                                      \
    X(close, "close")                                                                                        \
    X(save, "save")                                                                                          \
    X(deleteLabel, "delete")                                                                                 \
    X(active, "active")                                                                                      \
    X(continueLabel, "continue")                                                                             \
    X(navLive, "nav_live")                                                                                   \
    X(navMovies, "nav_movies")                                                                               \
    X(navSeries, "nav_series")                                                                               \
    X(navSettings, "nav_settings")                                                                           \
    X(addSource, "add_source")                                                                               \
    X(favorites, "favorites")                                                                                \
    X(epgGuide, "epg_guide")                                                                                 \
    X(noSourcesYet, "no_sources_yet")                                                                        \
    X(noSourcesDesc, "no_sources_desc")                                                                      \
    X(manageSources, "manage_sources")                                                                       \
    X(chooseSourceType, "choose_source_type")                                                                \
    X(chooseSourceSubtitle, "choose_source_subtitle")                                                        \
    X(sourceXtreamTitle, "source_xtream_title")                                                              \
    X(sourceXtreamDesc, "source_xtream_desc")                                                                \
    X(sourceM3uTitle, "source_m3u_title")                                                                    \
    X(sourceM3uDesc, "source_m3u_desc")                                                                      \
    X(playlistName, "playlist_name")                                                                         \
    X(playlistNameHint, "playlist_name_hint")                                                                \
    X(serverUrl, "server_url")                                                                               \
    X(serverUrlHint, "server_url_hint")                                                                      \
    X(username, "username")                                                                                  \
    X(password, "password")                                                                                  \
    X(testAndSave, "test_and_save")                                                                          \
    X(saveWithoutTest, "save_without_test")                                                                  \
    X(testingConnection, "testing_connection")                                                               \
    X(connectionFailed, "connection_failed")                                                                 \
    X(fieldRequired, "field_required")                                                                       \
    X(invalidUrl, "invalid_url")                                                                             \
    X(m3uUrlTab, "m3u_url_tab")                                                                              \
    X(m3uFileTab, "m3u_file_tab")                                                                            \
    X(m3uUrlLabel, "m3u_url_label")                                                                          \
    X(epgUrlLabel, "epg_url_label")                                                                          \
    X(pickM3uFile, "pick_m3u_file")                                                                          \
    X(selectedFile, "selected_file")                                                                         \
    X(noFileSelected, "no_file_selected")                                                                    \
    X(sourceAdded, "source_added")                                                                           \
    X(sourceDeleted, "source_deleted")                                                                       \
    X(sourceSaveFailed, "source_save_failed")                                                                \
    X(sourceDeleteFailed, "source_delete_failed")                                                            \
    X(back, "back")                                                                                          \
    X(showPassword, "show_password")                                                                         \
    X(hidePassword, "hide_password")                                                                         \
    X(allFiles, "all_files")                                                                                 \
    X(storageFull, "storage_full")                                                                           \
    X(storageNotWritable, "storage_not_writable")                                                            \
    X(deleteSourceConfirm, "delete_source_confirm")                                                          \
    X(accountExpires, "account_expires")                                                                     \
    X(liveReadyTitle, "live_ready_title")                                                                    \
    X(moviesReadyTitle, "movies_ready_title")                                                                \
    X(seriesReadyTitle, "series_ready_title")                                                                \
    X(sectionReadySyncDesc, "section_ready_sync_desc")                                                       \
    X(searchPlaceholder, "search_placeholder")                                                               \
    X(allCategories, "all_categories")                                                                       \
    X(categories, "categories")                                                                              \
    X(channels, "channels")                                                                                  \
    X(refreshPlaylist, "refresh_playlist")                                                                   \
    X(noResults, "no_results")                                                                               \
    X(playNow, "play_now")                                                                                   \
    X(resumeWatching, "resume_watching")                                                                     \
    X(addToFavorites, "add_to_favorites")                                                                    \
    X(removeFromFavorites, "remove_from_favorites")                                                          \
    X(season, "season")                                                                                      \
    X(episode, "episode")                                                                                    \
    X(noEpisodesFound, "no_episodes_found")                                                                  \
    X(synopsis, "synopsis")                                                                                  \
    X(castLabel, "cast_label")                                                                               \
    X(directorLabel, "director_label")                                                                       \
    X(settingsLanguage, "settings_language")                                                                 \
    X(settingsSources, "settings_sources")                                                                   \
    X(settingsParental, "settings_parental")                                                                 \
    X(settingsParentalDesc, "settings_parental_desc")                                                        \
    X(settingsPlayer, "settings_player")                                                                     \
    X(settingsPlayerDesc, "settings_player_desc")                                                            \
    X(settingsLegal, "settings_legal")                                                                       \
    X(settingsVersion, "settings_version")                                                                   \
    X(selectLanguage, "select_language")                                                                     \
    X(liveBadge, "live_badge")                                                                               \
    X(audioTrack, "audio_track")                                                                             \
    X(subtitles, "subtitles")                                                                                \
    X(subtitleOff, "subtitle_off")                                                                           \
    X(aspectRatio, "aspect_ratio")                                                                           \
    X(aspectFit, "aspect_fit")                                                                               \
    X(aspectFill, "aspect_fill")                                                                             \
    X(playbackSpeed, "playback_speed")                                                                       \
    X(lockScreen, "lock_screen")                                                                             \
    X(unlockScreen, "unlock_screen")                                                                         \
    X(pictureInPicture, "picture_in_picture")                                                                \
    X(rotateScreen, "rotate_screen")                                                                         \
    X(channelList, "channel_list")                                                                           \
    X(playbackError, "playback_error")                                                                       \
    X(retry, "retry")                                                                                        \
    X(defaultTrack, "default_track")                                                                         \
    X(noTracksAvailable, "no_tracks_available")                                                              \
    X(resumedFrom, "resumed_from")                                                                           \
    X(startupFailed, "startup_failed")

// EpgParentalStrings
#define ORVANE_EPG_PARENTAL_TEXT_KEYS(X, P)                                                                  \
    X(pinEnterTitle, "pin_enter_title")                                                                      \
    X(pinCreateTitle, "pin_create_title")                                                                    \
    X(pinConfirmTitle, "pin_confirm_title")                                                                  \
    X(pinWrong, "pin_wrong")                                                                                 \
    X(pinMismatch, "pin_mismatch")                                                                           \
    P(pinCooldown, "pin_cooldown")                                                                           \
    X(pinForgot, "pin_forgot")                                                                               \
    X(pinResetTitle, "pin_reset_title")                                                                      \
    X(pinCreated, "pin_created")                                                                             \
    X(parentalIntro, "parental_intro")                                                                       \
    X(parentalCreateButton, "parental_create_button")                                                        \
    X(parentalChangePin, "parental_change_pin")                                                              \
    X(parentalRemovePin, "parental_remove_pin")                                                              \
    X(parentalRemoveConfirm, "parental_remove_confirm")                                                      \
    X(parentalLockNow, "parental_lock_now")                                                                  \
    X(parentalStatusUnlocked, "parental_status_unlocked")                                                    \
    X(parentalStatusLocked, "parental_status_locked")                                                        \
    X(parentalCategories, "parental_categories")                                                             \
    X(parentalNeedsPlaylist, "parental_needs_playlist")                                                      \
    X(parentalNoCategories, "parental_no_categories")                                                        \
    X(parentalOn, "parental_on")                                                                             \
    X(epgNow, "epg_now")                                                                                     \
    X(epgNext, "epg_next")                                                                                   \
    X(epgNoData, "epg_no_data")                                                                              \
    X(epgNoDataHint, "epg_no_data_hint")                                                                     \
    X(epgUpdating, "epg_updating")                                                                           \
    X(epgWatchChannel, "epg_watch_channel")                                                                  \
    X(epgOnAir, "epg_on_air")

// UpdateStrings
#define ORVANE_UPDATE_TEXT_KEYS(X, P)                                                                        \
    X(welcomeLegalShort, "welcome_legal_short")                                                              \
    X(updateTitle, "update_title")                                                                           \
    P(updateVersionSubtitle, "update_version")                                                               \
    X(updateNow, "update_now")                                                                               \
    X(updateLater, "update_later")                                                                           \
    X(downloadingUpdate, "downloading_update")                                                               \
    X(updateFailed, "update_failed")                                                                         \
    X(updateQuit, "update_quit")                                                                             \
    X(updateFromPackageManager, "update_from_package_manager")

// FeatureStrings
#define ORVANE_FEATURE_TEXT_KEYS(X, P)                                                                       \
    X(sortNewest, "sort_newest")                                                                             \
    X(sortRating, "sort_rating")                                                                             \
    X(sortAz, "sort_az")                                                                                     \
    X(nextEpisode, "next_episode")                                                                           \
    X(prevEpisode, "prev_episode")                                                                           \
    X(previousChannel, "previous_channel")                                                                   \
    X(nextChannel, "next_channel")                                                                           \
    X(rewind10, "rewind_10")                                                                                 \
    X(forward10, "forward_10")                                                                               \
    X(playPause, "play_pause")
