#!/usr/bin/env python3
"""Writes the suite's string files strings.en.xml, strings.de.xml, strings.nl.xml and
strings.def.xml (English) from the table below.

    python3 resources/strings/strings.py            rewrite the files beside this script
    python3 resources/strings/strings.py --check    fail when a file differs from the table

The programs read the files as raw UTF-16LE (a byte-order mark first) and find each text by its
exact opening tag <i n="KEY">, taking everything up to the next </i> verbatim: nothing is decoded,
so texts hold no entities, no '<' and no '&'. Texts are shown as they are (never used as printf
formats), so they hold no '%' either. Callers show at most 255 characters; the tasks-page buttons
(String46QK to String48QK) at most 49.
"""

import sys
from pathlib import Path

# key: (English, German, Dutch)
TEXTS = {
    # Main program, menu page: entries 0-5 open the pages, entry 6 restores the defaults.
    "String17QK": ("Tasks", "Programme", "Taken"),
    "String18QK": ("Memory", "Speicher", "Geheugen"),
    "String19QK": ("Display", "Anzeige", "Beeldscherm"),
    "String20QK": ("Storage", "Datenspeicher", "Opslag"),
    "String21QK": ("Add-ons", "Zusatzprogramme", "Extra's"),
    "String22QK": ("Benchmark", "Leistungstest", "Prestatietest"),
    "String23QK": ("Restore defaults", "Standardwerte wiederherstellen", "Standaardwaarden herstellen"),
    # Storage page lines (0, 1, 2, 4, 5 are switches; 3 cleans the browser data; 6 is a note).
    "String24QK": ("File system cache", "Dateisystem-Cache", "Bestandssysteemcache"),
    "String25QK": ("Sync data cache", "Synchronisierungs-Cache", "Synchronisatiecache"),
    "String26QK": ("Limit browser cache", "Browser-Cache begrenzen", "Browsercache beperken"),
    "String27QK": ("Clean browser data", "Browserdaten löschen", "Browsergegevens wissen"),
    "String28QK": ("Browser files on storage card", "Browserdateien auf Speicherkarte",
                   "Browserbestanden op geheugenkaart"),
    "String29QK": ("Keep installed CAB files", "Installierte CAB-Dateien behalten",
                   "Geïnstalleerde CAB-bestanden bewaren"),
    "String30QK": ("Most changes take effect after a soft reset.",
                   "Die meisten Änderungen wirken erst nach einem Neustart.",
                   "De meeste wijzigingen werken pas na een herstart."),
    # Add-ons page switches.
    "String31QK": ("Close button in the taskbar", "Schließen-Knopf in der Taskleiste", "Sluitknop in de taakbalk"),
    "String32QK": ("Battery meter in the taskbar", "Akkuanzeige in der Taskleiste", "Batterijmeter in de taakbalk"),
    "String33QK": ("Network power saving", "Energiesparen für Netzwerk", "Energiebesparing netwerk"),
    # Benchmark page: start Benchmark with -run, -view, -compare.
    "String34QK": ("Run the benchmark", "Leistungstest starten", "Prestatietest starten"),
    "String35QK": ("View the last result", "Letztes Ergebnis anzeigen", "Laatste resultaat bekijken"),
    "String36QK": ("Compare with other devices", "Mit anderen Geräten vergleichen", "Vergelijken met andere toestellen"),
    # Messages (caption "Quikora").
    "String37QK": ("No storage card was found. The browser files stay where they are.",
                   "Es wurde keine Speicherkarte gefunden. Die Browserdateien bleiben, wo sie sind.",
                   "Er is geen geheugenkaart gevonden. De browserbestanden blijven waar ze zijn."),
    "String38QK": ("Restore all settings to the values the device had before Quikora changed them?",
                   "Alle Einstellungen auf die Werte zurücksetzen, die das Gerät vor Quikora hatte?",
                   "Alle instellingen terugzetten naar de waarden die het toestel vóór Quikora had?"),
    "String39QK": ("This is a system process. It cannot be closed or started here.",
                   "Dies ist ein Systemprozess. Er kann hier nicht beendet oder gestartet werden.",
                   "Dit is een systeemproces. Het kan hier niet worden gesloten of gestart."),
    "String41QK": ("This shortcut does not lead to a program.",
                   "Diese Verknüpfung führt zu keinem Programm.",
                   "Deze snelkoppeling verwijst niet naar een programma."),
    "String42QK": ("This program is already in the list.",
                   "Dieses Programm ist bereits in der Liste.",
                   "Dit programma staat al in de lijst."),
    "String43QK": ("Close all running programs?",
                   "Alle laufenden Programme beenden?",
                   "Alle actieve programma's sluiten?"),
    # Shown as String44QK, " " and the figure with three decimals, then String45QK.
    "String44QK": ("Memory freed:", "Freigegebener Speicher:", "Vrijgemaakt geheugen:"),
    "String45QK": (" MB", " MB", " MB"),
    # After the freed figure, on a line of its own, when programs did not close: String60QK, " "
    # and their number.
    "String60QK": ("Programs that did not close:", "Nicht beendete Programme:", "Niet gesloten programma's:"),
    # Tasks page buttons: monitor on/off, add a program, rebuild the list.
    "String46QK": ("Monitor", "Monitor", "Monitor"),
    "String47QK": ("Add", "Hinzufügen", "Toevoegen"),
    "String48QK": ("Refresh", "Neu laden", "Vernieuwen"),
    # Memory page: the button and the text above the used-memory figure.
    "String49QK": ("Free memory", "Speicher freigeben", "Geheugen vrijmaken"),
    "String50QK": ("Close all running programs to free program memory. Memory in use:",
                   "Beendet alle laufenden Programme, um Speicher freizugeben. Belegter Speicher:",
                   "Sluit alle actieve programma's om geheugen vrij te maken. Geheugen in gebruik:"),
    # Display page: the glyph cache slider with its two end labels, then the animation switch.
    "String51QK": ("Font cache size:", "Größe des Schrift-Cache:", "Grootte van lettertypecache:"),
    "String52QK": ("Small", "Klein", "Klein"),
    "String53QK": ("Large", "Groß", "Groot"),
    "String54QK": ("A larger font cache draws text faster but uses more memory.",
                   "Mehr Schrift-Cache zeichnet schneller und braucht mehr Speicher.",
                   "Meer lettertypecache tekent sneller en gebruikt meer geheugen."),
    "String55QK": ("Menus without animation (faster)",
                   "Menüs ohne Animation (schneller)",
                   "Menu's zonder animatie (sneller)"),
    # Questions.
    "String56QK": ("Delete the browser's temporary files, history and cookies?",
                   "Temporäre Dateien, Verlauf und Cookies des Browsers löschen?",
                   "Tijdelijke bestanden, geschiedenis en cookies van de browser verwijderen?"),
    "String57QK": ("Some changes take effect only after a soft reset. Reset the device now?",
                   "Einige Änderungen wirken erst nach einem Neustart. Gerät jetzt neu starten?",
                   "Sommige wijzigingen werken pas na een herstart. Het toestel nu opnieuw starten?"),
    # Adding a program to a task list that holds its 100 lines already (caption "Quikora").
    "String58QK": ("The task list is full: it holds 100 programs. Close a program or take one out of the list, "
                   "then add again.",
                   "Die Programmliste ist voll: Sie enthält 100 Programme. Beenden Sie ein Programm oder nehmen "
                   "Sie eines aus der Liste, dann fügen Sie es erneut hinzu.",
                   "De takenlijst is vol: er staan 100 programma's in. Sluit een programma of haal er een uit de "
                   "lijst en voeg daarna opnieuw toe."),
    # The add-ons page's close-button switch on a device with keys only: the button is worked with
    # the pen alone, so the switch says so and stays off.
    "String59QK": ("Close button in the taskbar (needs a pen)",
                   "Schließen-Knopf in der Taskleiste (nur mit Stift)",
                   "Sluitknop in de taakbalk (alleen met pen)"),

    # Benchmark: run page buttons.
    "String1BenchMark": ("View", "Anzeigen", "Bekijken"),
    "String2BenchMark": ("Compare", "Vergleichen", "Vergelijken"),
    # First line of the run page's list, the time label ("Time: 123 ms"), the closing banner.
    "String3BenchMark": ("Benchmark running, please wait...", "Leistungstest läuft, bitte warten...",
                         "Prestatietest loopt, even geduld..."),
    "String4BenchMark": ("Time", "Zeit", "Tijd"),
    "String5BenchMark": ("Finished", "Fertig", "Klaar"),
    "String6BenchMark": ("Tap View or Compare.", "Tippen Sie auf Anzeigen oder Vergleichen.",
                         "Tik op Bekijken of Vergelijken."),
    # No stored result for the view page / the compare page (caption "Quikora").
    "String7BenchMark": ("There is no benchmark result yet. Run the benchmark first.",
                         "Es gibt noch kein Testergebnis. Starten Sie zuerst den Leistungstest.",
                         "Er is nog geen testresultaat. Voer eerst de prestatietest uit."),
    "String8BenchMark": ("There is no benchmark result to compare yet. Run the benchmark first.",
                         "Es gibt noch kein Testergebnis zum Vergleichen. Starten Sie zuerst den Leistungstest.",
                         "Er is nog geen testresultaat om te vergelijken. Voer eerst de prestatietest uit."),
    # Compare page buttons.
    "String9BenchMark": ("Previous", "Zurück", "Vorige"),
    "String10BenchMark": ("Next", "Weiter", "Volgende"),
    # The snapshot buttons have about 50 units beside the view page's title and the compare
    # page's notice: one short word.
    "String11BenchMark": ("Snapshot", "Foto", "Foto"),
    # Caption of the box that names the saved snapshot file.
    "String12BenchMark": ("Snapshot saved", "Bildschirmfoto gespeichert", "Schermafbeelding opgeslagen"),
    # View page button.
    "String13BenchMark": ("Snapshot", "Foto", "Foto"),
    # A snapshot that could not be saved: the first line, then the reason.
    "String14BenchMark": ("The snapshot could not be saved.", "Das Bildschirmfoto konnte nicht gespeichert werden.",
                          "De schermafbeelding kon niet worden opgeslagen."),
    "String15BenchMark": ("The documents folder does not exist.", "Der Ordner Eigene Dateien existiert nicht.",
                          "De map Mijn documenten bestaat niet."),
    "String16BenchMark": ("The documents folder is read-only.", "Der Ordner Eigene Dateien ist schreibgeschützt.",
                          "De map Mijn documenten is alleen-lezen."),
    "String17BenchMark": ("The storage is full.", "Der Speicher ist voll.", "Het geheugen is vol."),
    "String18BenchMark": ("The file could not be written.", "Die Datei konnte nicht geschrieben werden.",
                          "Het bestand kon niet worden geschreven."),
    "String19BenchMark": ("The picture could not be made.", "Das Bild konnte nicht erstellt werden.",
                          "De afbeelding kon niet worden gemaakt."),
    # A test that could not do its workload: its line reads "STO #1: benchmark.tmp " + String20,
    # or "RAM #1: " + String21, in place of its time.
    "String20BenchMark": ("cannot be created", "kann nicht angelegt werden", "kan niet worden aangemaakt"),
    "String21BenchMark": ("not enough memory", "nicht genug Speicher", "onvoldoende geheugen"),
    # A run whose result could not be stored: the banner's word, then three lines: that it was
    # not stored, why (String24, String17 or String18), and what View shows (String25 or String26).
    "String22BenchMark": ("Not stored", "Nicht gespeichert", "Niet opgeslagen"),
    "String23BenchMark": ("The result was not stored.", "Das Ergebnis wurde nicht gespeichert.",
                          "Het resultaat is niet opgeslagen."),
    "String24BenchMark": ("The program folder is read-only.", "Der Programmordner ist schreibgeschützt.",
                          "De programmamap is alleen-lezen."),
    "String25BenchMark": ("View shows the earlier result.", "Anzeigen zeigt das frühere Ergebnis.",
                          "Bekijken toont het eerdere resultaat."),
    "String26BenchMark": ("View has no result to show.", "Anzeigen hat kein Ergebnis.",
                          "Bekijken heeft geen resultaat."),

    # Close button menu. String3CloseButton does not exist.
    "String1CloseButton": ("Tap action", "Aktion beim Tippen", "Actie bij tikken"),
    "String2CloseButton": ("Minimize", "Minimieren", "Minimaliseren"),
    "String4CloseButton": ("Close", "Schließen", "Sluiten"),
    "String5CloseButton": ("Show menu", "Menü anzeigen", "Menu tonen"),
    "String6CloseButton": ("Close all", "Alle schließen", "Alles sluiten"),
    "String7CloseButton": ("Close all but this", "Alle anderen schließen", "Alle andere sluiten"),
    "String8CloseButton": ("Switch to", "Wechseln zu", "Wisselen naar"),
    "String9CloseButton": ("Close program", "Programm schließen", "Programma sluiten"),
    "String10CloseButton": ("System", "System", "Systeem"),
    "String11CloseButton": ("Soft reset", "Neustart", "Herstarten"),
    "String12CloseButton": ("Suspend", "Standby", "Slaapstand"),
    "String13CloseButton": ("Memory", "Speicher", "Geheugen"),
    "String14CloseButton": ("Settings", "Einstellungen", "Instellingen"),
    "String15CloseButton": ("File Explorer", "Datei-Explorer", "Verkenner"),

    # The soft keys' words, by the English text of the menu-bar resource that names them: the
    # platform's menu bar shows them in the device's language (the resources keep English).
    "SoftKeyOK": ("OK", "OK", "OK"),
    "SoftKeyMENU": ("MENU", "MENÜ", "MENU"),
    "SoftKeySave": ("Save", "Speichern", "Opslaan"),
    "SoftKeyCancel": ("Cancel", "Abbrechen", "Annuleren"),
}

LANGUAGES = [("en", 0), ("de", 1), ("nl", 2), ("def", 0)]

HERE = Path(__file__).resolve().parent


def check_text(key, text):
    for bad in ("<", "&", "%"):
        if bad in text:
            raise SystemExit(f"{key}: text {text!r} holds {bad!r}")
    if not text.strip():
        raise SystemExit(f"{key}: empty text")
    limit = 49 if key in ("String46QK", "String47QK", "String48QK") else 255
    if len(text) > limit:
        raise SystemExit(f"{key}: {len(text)} characters, at most {limit} are shown")


def render(column, code):
    lines = ['<?xml version="1.0" encoding="utf-16"?>',
             f"<!-- Quikora strings ({code}). Made by strings.py: edit the table there. -->",
             "<strings>"]
    for key, texts in TEXTS.items():
        text = texts[column]
        check_text(key, text)
        lines.append(f'  <i n="{key}">{text}</i>')
    lines.append("</strings>")
    text = "\r\n".join(lines) + "\r\n"
    return "\ufeff".encode("utf-16-le") + text.encode("utf-16-le")


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for code, column in LANGUAGES:
        path = HERE / f"strings.{code}.xml"
        data = render(column, code)
        if check:
            if not path.exists() or path.read_bytes() != data:
                stale.append(path.name)
        else:
            path.write_bytes(data)
    if stale:
        raise SystemExit("out of date, run strings.py: " + ", ".join(stale))


if __name__ == "__main__":
    main()
