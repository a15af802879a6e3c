// The module's plug-in ids, plug-in message ids, the string resource ids of the frame and the
// product's fixed texts.
#pragma once

#include "c4d.h"

// Plug-ins.
constexpr Int32 ID_VORPA_LOADERDIRECT = 1027287;   // scene loader (File > Open and Merge)
constexpr Int32 ID_VORPA_LOADERCOMMAND = 1027288;  // import command with a file dialog
constexpr Int32 ID_VORPA_LOADERDIRECTCOMMAND =
    1027289;                             // import of the file the scene loader hands over
constexpr Int32 ID_VORPA_TAG = 1027290;  // settings tag on the imported root
constexpr Int32 ID_VORPA_RECEIVEMESSAGE = 1027291;  // core-message plug-in
constexpr Int32 ID_VORPA_CLEANER = 1027292;
constexpr Int32 ID_VORPA_SORTER = 1027293;
constexpr Int32 ID_VORPA_NEWNULLTAG = 1028593;  // marker on the objects an import makes
constexpr Int32 ID_VORPA_OBJNODE = 1028632;     // data node of the instance tree
constexpr Int32 ID_VORPA_UPDATER = 1028635;
constexpr Int32 ID_VORPA_SORTTAG = 1028663;    // no-sort marker
constexpr Int32 ID_VORPA_UPDATETAG = 1028680;  // no-update marker

// Parameters of the settings tag (VorpaTag) besides the stored settings.
constexpr Int32 VORPATAG_VERSION_TEXT = 30102;
constexpr Int32 VORPATAG_FOLDER = 30104;
constexpr Int32 VORPATAG_FILE_NAME = 30106;
constexpr Int32 VORPATAG_HEADER_TEXT = 30108;
constexpr Int32 VORPATAG_USE_MATERIALS = 30305;  // absent from tags written before it was stored
constexpr Int32 VORPATAG_APPLY_OFFSET = 30704;
constexpr Int32 VORPATAG_OFFSET_X = 30705;
constexpr Int32 VORPATAG_OFFSET_Y = 30706;
constexpr Int32 VORPATAG_OFFSET_Z = 30707;
constexpr Int32 VORPATAG_BANNER_1 = 30002;
constexpr Int32 VORPATAG_BANNER_2 = 30003;
// The no-sort tag's Bool: its children stay unsorted.
constexpr Int32 SORTTAG_KEEP_CHILDREN = 1000;

// Tag types of other importers whose nulls can be chosen as update targets.
constexpr Int32 FOREIGN_IMPORT_TAG_1 = 1024180;
constexpr Int32 FOREIGN_IMPORT_TAG_2 = 465000404;

// Icons cut from "Vorpa_type.tif" (16 x 16 each, side by side at its top edge).
constexpr Int32 ID_VORPA_ICON_TYPE_GROUP = 1033710;
constexpr Int32 ID_VORPA_ICON_TYPE_ELEMENT = 1033711;

// The module's own plug-in messages (the host's are in its headers).
constexpr Int32 VORPA_MSG_DIRECT_IMPORT = ID_VORPA_LOADERDIRECTCOMMAND;
constexpr Int32 VORPA_MSG_CLOSE_TEMPORARY_DOCUMENT = 1054062;
// Core message answered by the core-message plug-in.
constexpr Int32 VORPA_COREMSG_CLOSE_TEMPORARY_DOCUMENT = ID_VORPA_RECEIVEMESSAGE;

// The module's load priority, answered to plug-in message 0.
constexpr Int32 kLoadPriority = 10100;

// Plug-in info flags of the registrations.
constexpr Int32 VORPA_INFO_TAG_VISIBLE = 1;
constexpr Int32 VORPA_INFO_TAG_HIDDEN = 0x30000000;
constexpr Int32 VORPA_INFO_COMMAND = 0x20000000;
constexpr Int32 VORPA_INFO_MESSAGE = 1;
constexpr Int32 VORPA_INFO_NODE = 0x40000000;

// String resources used by the frame.
constexpr Int32 IDS_ESCQUESTION = 14000;
constexpr Int32 IDS_TAG_VORPA = 15000;
constexpr Int32 IDS_TAG_NEWNULL = 15001;
constexpr Int32 IDS_TAG_SORT = 15002;
constexpr Int32 IDS_TAG_UPDATE = 15003;
constexpr Int32 IDS_IMPORTNAME = 16001;
constexpr Int32 IDS_FILEDIALOGTITLE = 16002;
constexpr Int32 IDS_STATUSCLICK = 16003;
constexpr Int32 IDS_LOADERNAME = 16004;
constexpr Int32 IDS_SORTERNAME = 18000;
constexpr Int32 IDS_SORTERSTATUS = 18001;
constexpr Int32 IDS_CLEANERNAME = 19000;
constexpr Int32 IDS_CLEANERSTATUS = 19001;
constexpr Int32 IDS_UPDATERNAME = 21000;
constexpr Int32 IDS_UPDATERSTATUS = 21001;

// The importer's version, and the product texts that carry it.
#define VORPA_VERSION_TEXT "2.62"
#define VORPA_PRODUCT_NAME "Vorpa importer for Cinema4D"
#define VORPA_PRODUCT_TEXT VORPA_PRODUCT_NAME " v" VORPA_VERSION_TEXT

constexpr Int32 kBuildYear = 2025;
// The suffix of a scene file's name.
constexpr const char* kSceneFileSuffix = "VORPA";
// The maker's web address: shown in the start-up banner; the update check's server lives there.
#define VORPA_MAKER_WEB_ADDRESS "https://www.vorpa.example"

// The separator line of the console reports: 37 "=".
#define VORPA_RULE_LINE "====================================="
// The frame of a console note: 55 "-".
#define VORPA_DASH_LINE "-------------------------------------------------------"
