/*
 * Holds the fixed console texts and the rate menu; MusicSetUp prints each MenuLine but matches the
 * pressed key against Key, so both must show the same digit.
 */
#include "main/dialogue.h"

const char TitleLine[] = "Party Invitation by Brastel.";
const char QuestionLine[] = "Do you have a Sound Blaster? (and a 486? |:-)";
const char ClosingLine[] = "Really sorry about the GUS player.I couldn`t finish it. <:-(";

const RateChoice RateTable[7] = {
    {'1', "1 - 8000Hz", 8000},   {'2', "2 - 10000Hz", 10000}, {'3', "3 - 12000Hz", 12000},
    {'4', "4 - 16000Hz", 16000}, {'5', "5 - 22000Hz", 22000}, {'6', "6 - 28000Hz", 28000},
    {'7', "7 - 32000Hz", 32000},
};

const char ModuleName[] = "tovra.mod";
