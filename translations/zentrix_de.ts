<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en">
<context>
    <name>Bench</name>
    <message>
        <source>These keys</source>
        <translation>Diese Tastenübersicht</translation>
    </message>
    <message>
        <source>Choose the module's COM port</source>
        <translation>COM-Schnittstelle des Moduls wählen</translation>
    </message>
    <message>
        <source>Read the module's version</source>
        <translation>Version des Moduls lesen</translation>
    </message>
    <message>
        <source>Show or close the live reading</source>
        <translation>Live-Messwert zeigen oder schließen</translation>
    </message>
    <message>
        <source>Open a configuration file: compare, apply, verify, check, certificate</source>
        <translation>Konfigurationsdatei öffnen: vergleichen, anwenden, prüfen, Messpunkte, Zertifikat</translation>
    </message>
    <message>
        <source>Save the module's configuration to a new file</source>
        <translation>Konfiguration des Moduls in eine neue Datei speichern</translation>
    </message>
    <message>
        <source>Full mode: calibration, DAC codes, CAL/RUN</source>
        <translation>Voller Modus: Kalibrierung, DAC-Codes, CAL/RUN</translation>
    </message>
    <message>
        <source>Move between the controls</source>
        <translation>Zwischen den Bedienelementen wechseln</translation>
    </message>
    <message>
        <source>Press the button that has the focus</source>
        <translation>Die Taste mit dem Fokus drücken</translation>
    </message>
    <message>
        <source>Close the live reading or a dialog</source>
        <translation>Live-Messwert oder einen Dialog schließen</translation>
    </message>
    <message>
        <source>Input range</source>
        <translation>Eingangsbereich</translation>
    </message>
    <message>
        <source>Input minimum</source>
        <translation>Eingang Minimum</translation>
    </message>
    <message>
        <source>Input maximum</source>
        <translation>Eingang Maximum</translation>
    </message>
    <message>
        <source>Output range</source>
        <translation>Ausgangsbereich</translation>
    </message>
    <message>
        <source>Output minimum</source>
        <translation>Ausgang Minimum</translation>
    </message>
    <message>
        <source>Output maximum</source>
        <translation>Ausgang Maximum</translation>
    </message>
    <message>
        <source>Output inverted</source>
        <translation>Ausgang invertiert</translation>
    </message>
    <message>
        <source>Mode</source>
        <translation>Modus</translation>
    </message>
    <message>
        <source>as found</source>
        <translation>Wie vorgefunden</translation>
    </message>
    <message>
        <source>as left</source>
        <translation>Wie hinterlassen</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>(not read)</source>
        <translation>(nicht gelesen)</translation>
    </message>
    <message>
        <source>Starting...</source>
        <translation>Startet...</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
    <message>
        <source>The reference</source>
        <translation>Die Referenz</translation>
    </message>
    <message>
        <source>Value applied</source>
        <translation>Angelegter Wert</translation>
    </message>
    <message>
        <source>Applied</source>
        <translation>Angelegt</translation>
    </message>
    <message>
        <source>'%1' is not a number: type what the source shows.</source>
        <translation>'%1' ist keine Zahl: geben Sie ein, was die Quelle anzeigt.</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Anhalten</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>Wird angehalten...</translation>
    </message>
    <message>
        <source>Keys</source>
        <translation>Tasten</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>Taste</translation>
    </message>
    <message>
        <source>What it does</source>
        <translation>Wirkung</translation>
    </message>
    <message>
        <source>A right click on the window offers the same.</source>
        <translation>Ein Rechtsklick auf das Fenster bietet dasselbe.</translation>
    </message>
    <message>
        <source>Configuration file %1</source>
        <translation>Konfigurationsdatei %1</translation>
    </message>
    <message>
        <source>The module</source>
        <translation>Das Modul</translation>
    </message>
    <message>
        <source>&amp;Tag:</source>
        <translation>&amp;Kennzeichen:</translation>
    </message>
    <message>
        <source>&amp;Operator:</source>
        <translation>&amp;Bearbeiter:</translation>
    </message>
    <message>
        <source>Work o&amp;rder:</source>
        <translation>Auf&amp;trag:</translation>
    </message>
    <message>
        <source>Tag</source>
        <translation>Kennzeichen</translation>
    </message>
    <message>
        <source>Operator</source>
        <translation>Bearbeiter</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>Auftrag</translation>
    </message>
    <message>
        <source>Field</source>
        <translation>Feld</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Module</source>
        <translation>Modul</translation>
    </message>
    <message>
        <source>The module against the file</source>
        <translation>Das Modul im Vergleich zur Datei</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>&amp;Anwenden</translation>
    </message>
    <message>
        <source>&amp;Verify</source>
        <translation>&amp;Prüfen</translation>
    </message>
    <message>
        <source>&amp;Check...</source>
        <translation>&amp;Messpunkte...</translation>
    </message>
    <message>
        <source>C&amp;ertificate</source>
        <translation>&amp;Zertifikat</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>As found; nothing was changed or recorded.</source>
        <translation>Wie vorgefunden; nichts wurde geändert oder aufgezeichnet.</translation>
    </message>
    <message>
        <source>The module holds the file and can be used as it stands.</source>
        <translation>Das Modul hält die Datei ein und ist so verwendbar.</translation>
    </message>
    <message>
        <source>The tag</source>
        <translation>Das Kennzeichen</translation>
    </message>
    <message>
        <source>The operator</source>
        <translation>Der Bearbeiter</translation>
    </message>
    <message>
        <source>The work order</source>
        <translation>Der Auftrag</translation>
    </message>
    <message>
        <source>No tag was given: the records and the certificate will name the module by its port only. Go on without a tag?</source>
        <translation>Kein Kennzeichen angegeben: Aufzeichnungen und Zertifikat nennen das Modul nur nach seiner Schnittstelle. Ohne Kennzeichen fortfahren?</translation>
    </message>
    <message>
        <source>Applied: PASS.</source>
        <translation>Angewendet: BESTANDEN.</translation>
    </message>
    <message>
        <source>Applied: FAIL.</source>
        <translation>Angewendet: NICHT BESTANDEN.</translation>
    </message>
    <message>
        <source>Applied: FAIL (%1).</source>
        <translation>Angewendet: NICHT BESTANDEN (%1).</translation>
    </message>
    <message>
        <source>Verified: PASS.</source>
        <translation>Geprüft: BESTANDEN.</translation>
    </message>
    <message>
        <source>Verified: FAIL.</source>
        <translation>Geprüft: NICHT BESTANDEN.</translation>
    </message>
    <message>
        <source>Verified: FAIL (%1).</source>
        <translation>Geprüft: NICHT BESTANDEN (%1).</translation>
    </message>
    <message>
        <source>Checked: PASS.</source>
        <translation>Gemessen: BESTANDEN.</translation>
    </message>
    <message>
        <source>Checked: FAIL.</source>
        <translation>Gemessen: NICHT BESTANDEN.</translation>
    </message>
    <message>
        <source>Checked: FAIL (%1).</source>
        <translation>Gemessen: NICHT BESTANDEN (%1).</translation>
    </message>
    <message>
        <source>Check at test points</source>
        <translation>Messung an Prüfpunkten</translation>
    </message>
    <message>
        <source>Test points %1 of the span; tolerance %2 % of the span; %3.</source>
        <translation>Prüfpunkte %1 der Spanne; Toleranz %2 % der Spanne; %3.</translation>
    </message>
    <message>
        <source>A programmable &amp;calibrator on</source>
        <translation>Ein programmierbarer &amp;Kalibrator an</translation>
    </message>
    <message>
        <source>The calibrator's COM port</source>
        <translation>COM-Schnittstelle des Kalibrators</translation>
    </message>
    <message>
        <source>A &amp;hand-held reference, serial number</source>
        <translation>Eine &amp;Handreferenz, Seriennummer</translation>
    </message>
    <message>
        <source>The reference's serial number</source>
        <translation>Seriennummer der Referenz</translation>
    </message>
    <message>
        <source>The register of references</source>
        <translation>Register der Normale</translation>
    </message>
    <message>
        <source>&amp;Register:</source>
        <translation>&amp;Register der Normale:</translation>
    </message>
    <message>
        <source>Measure without a traceable reference (untraceable)</source>
        <translation>Ohne rückführbare Referenz messen (nicht rückführbar)</translation>
    </message>
    <message>
        <source>Adjust where a point is beyond the limit</source>
        <translation>Justieren, wo ein Punkt die Grenze überschreitet</translation>
    </message>
    <message>
        <source>Always adjust</source>
        <translation>Immer justieren</translation>
    </message>
    <message>
        <source>Never adjust (a test only)</source>
        <translation>Nie justieren (nur prüfen)</translation>
    </message>
    <message>
        <source>Adjustment</source>
        <translation>Justierung</translation>
    </message>
    <message>
        <source>&amp;Adjustment:</source>
        <translation>&amp;Justierung:</translation>
    </message>
    <message>
        <source>Side</source>
        <translation>Zustand</translation>
    </message>
    <message>
        <source>Point</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Gemessen</translation>
    </message>
    <message>
        <source>Error % of span</source>
        <translation>Fehler % der Spanne</translation>
    </message>
    <message>
        <source>Result</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>Test points</source>
        <translation>Prüfpunkte</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Starten</translation>
    </message>
    <message>
        <source>No COM port is there for a calibrator.</source>
        <translation>Für einen Kalibrator ist keine COM-Schnittstelle vorhanden.</translation>
    </message>
    <message>
        <source>Give the serial number of the reference.</source>
        <translation>Geben Sie die Seriennummer der Referenz an.</translation>
    </message>
    <message>
        <source>Not checked: </source>
        <translation>Nicht gemessen: </translation>
    </message>
    <message>
        <source>PASS: as left within tolerance, and the module can be used as it stands.</source>
        <translation>BESTANDEN: wie hinterlassen innerhalb der Toleranz, und das Modul ist so verwendbar.</translation>
    </message>
    <message>
        <source>FAIL (%1):</source>
        <translation>NICHT BESTANDEN (%1):</translation>
    </message>
    <message>
        <source>Adjustment: </source>
        <translation>Justierung: </translation>
    </message>
    <message>
        <source>Set the source to %1 %2, then press Applied, or type what it shows.</source>
        <translation>Stellen Sie die Quelle auf %1 %2 und drücken Sie Angelegt, oder geben Sie ein, was sie anzeigt.</translation>
    </message>
    <message>
        <source>Checking the module at its test points</source>
        <translation>Das Modul wird an seinen Prüfpunkten gemessen</translation>
    </message>
    <message>
        <source>A record was not written: </source>
        <translation>Eine Aufzeichnung wurde nicht geschrieben: </translation>
    </message>
    <message>
        <source>Put the source in standby now: the check is over.</source>
        <translation>Schalten Sie die Quelle jetzt in Bereitschaft: die Messung ist beendet.</translation>
    </message>
    <message>
        <source>No records are kept (--no-record); a certificate is made from the records.</source>
        <translation>Es werden keine Aufzeichnungen geführt (--no-record); ein Zertifikat entsteht aus den Aufzeichnungen.</translation>
    </message>
    <message>
        <source>No certificate: </source>
        <translation>Kein Zertifikat: </translation>
    </message>
    <message>
        <source>The certificate is in %1; no viewer could show it.</source>
        <translation>Das Zertifikat liegt in %1; kein Betrachter konnte es zeigen.</translation>
    </message>
    <message>
        <source>Choose the module's COM port first (Ctrl+P).</source>
        <translation>Wählen Sie zuerst die COM-Schnittstelle des Moduls (Strg+P).</translation>
    </message>
    <message>
        <source>Applying the configuration file</source>
        <translation>Die Konfigurationsdatei wird angewendet</translation>
    </message>
    <message>
        <source>Verifying the module against the file</source>
        <translation>Das Modul wird gegen die Datei geprüft</translation>
    </message>
    <message>
        <source>Reading the module</source>
        <translation>Das Modul wird gelesen</translation>
    </message>
    <message>
        <source>Open a configuration file</source>
        <translation>Konfigurationsdatei öffnen</translation>
    </message>
    <message>
        <source>Configuration files (*.json)</source>
        <translation>Konfigurationsdateien (*.json)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Alle Dateien (*)</translation>
    </message>
    <message>
        <source>Save the module's configuration</source>
        <translation>Konfiguration des Moduls speichern</translation>
    </message>
    <message>
        <source>Reading the module's configuration</source>
        <translation>Die Konfiguration des Moduls wird gelesen</translation>
    </message>
    <message>
        <source>Nothing was saved: </source>
        <translation>Nichts wurde gespeichert: </translation>
    </message>
    <message>
        <source>The module's configuration was saved to %1.</source>
        <translation>Die Konfiguration des Moduls wurde in %1 gespeichert.</translation>
    </message>
    <message>
        <source>Live reading</source>
        <translation>Live-Messwert</translation>
    </message>
    <message>
        <source>Open configuration file...</source>
        <translation>Konfigurationsdatei öffnen...</translation>
    </message>
    <message>
        <source>Save configuration to a new file...</source>
        <translation>Konfiguration in neue Datei speichern...</translation>
    </message>
    <message>
        <source>The live reading is not stable yet. Calibrate at this reading anyway?</source>
        <translation>Der Live-Messwert ist noch nicht stabil. Trotzdem bei diesem Messwert kalibrieren?</translation>
    </message>
    <message>
        <source>opening</source>
        <translation>wird geöffnet</translation>
    </message>
    <message>
        <source>reading as found</source>
        <translation>Messung wie vorgefunden</translation>
    </message>
    <message>
        <source>reading as left</source>
        <translation>Messung wie hinterlassen</translation>
    </message>
    <message>
        <source>setting the mode</source>
        <translation>Modus wird gesetzt</translation>
    </message>
    <message>
        <source>verifying</source>
        <translation>wird geprüft</translation>
    </message>
    <message>
        <source>programming the input range</source>
        <translation>Eingangsbereich wird gespeichert</translation>
    </message>
    <message>
        <source>programming the output range</source>
        <translation>Ausgangsbereich wird gespeichert</translation>
    </message>
    <message>
        <source>calibrating zero</source>
        <translation>Nullpunkt wird kalibriert</translation>
    </message>
    <message>
        <source>calibrating full scale</source>
        <translation>Endwert wird kalibriert</translation>
    </message>
    <message>
        <source>opening the calibrator</source>
        <translation>Kalibrator wird geöffnet</translation>
    </message>
    <message>
        <source>as found at %1 %</source>
        <translation>wie vorgefunden bei %1 %</translation>
    </message>
    <message>
        <source>as left at %1 %</source>
        <translation>wie hinterlassen bei %1 %</translation>
    </message>
    <message>
        <source>passed</source>
        <translation>bestanden</translation>
    </message>
    <message>
        <source>failed</source>
        <translation>nicht bestanden</translation>
    </message>
    <message>
        <source>not answering</source>
        <translation>antwortet nicht</translation>
    </message>
    <message>
        <source>not opened</source>
        <translation>nicht geöffnet</translation>
    </message>
    <message>
        <source>lost</source>
        <translation>Verbindung verloren</translation>
    </message>
    <message>
        <source>interrupted</source>
        <translation>unterbrochen</translation>
    </message>
    <message>
        <source>pass</source>
        <translation>bestanden</translation>
    </message>
    <message>
        <source>fail</source>
        <translation>nicht bestanden</translation>
    </message>
    <message>
        <source>unstable</source>
        <translation>instabil</translation>
    </message>
    <message>
        <source>No reading: the port is closed or its line was lost</source>
        <translation>Kein Messwert: der Anschluss ist geschlossen oder seine Leitung ging verloren</translation>
    </message>
    <message>
        <source>No reading: the module's line was lost</source>
        <translation>Kein Messwert: die Leitung zum Modul ging verloren</translation>
    </message>
    <message>
        <source>Not taken: %1.</source>
        <translation>Nicht übernommen: %1.</translation>
    </message>
    <message>
        <source>undecided</source>
        <translation>nicht entschieden</translation>
    </message>
    <message>
        <source>Tab, Shift+Tab</source>
        <translation>Tab, Umschalt+Tab</translation>
    </message>
    <message>
        <source>Space</source>
        <translation>Leertaste</translation>
    </message>
    <message>
        <source>Esc</source>
        <translation>Esc</translation>
    </message>
    <message>
        <source>Where</source>
        <translation>Wo</translation>
    </message>
    <message>
        <source>%1 already exists; a configuration is saved to a new file only.</source>
        <translation>%1 gibt es schon; eine Konfiguration wird nur in eine neue Datei gespeichert.</translation>
    </message>
    <message>
        <source>Read (programmed input)</source>
        <translation>Lesen (gespeicherter Eingang)</translation>
    </message>
    <message>
        <source>a calibration field (full mode)</source>
        <translation>ein Kalibrierfeld (Vollmodus)</translation>
    </message>
    <message>
        <source>Calibrate at the value in the field</source>
        <translation>Beim Wert im Feld kalibrieren</translation>
    </message>
    <message>
        <source>a calibration state list</source>
        <translation>eine Kalibrierstatusliste</translation>
    </message>
    <message>
        <source>Open its menu (clear the calibration flags)</source>
        <translation>Ihr Menü öffnen (Kalibrierkennzeichen löschen)</translation>
    </message>
    <message>
        <source> — tag %1</source>
        <translation> — Kennzeichen %1</translation>
    </message>
    <message>
        <source>, work order %1</source>
        <translation>, Auftrag %1</translation>
    </message>
    <message>
        <source>No machine-readable certificate (DCC): %1</source>
        <translation>Kein maschinenlesbarer Schein (DCC): %1</translation>
    </message>
    <message>
        <source>as measured, temperature and humidity; empty: not recorded</source>
        <translation>wie gemessen, Temperatur und Luftfeuchte; leer: nicht aufgezeichnet</translation>
    </message>
    <message>
        <source>C&amp;ustomer:</source>
        <translation>Auftra&amp;ggeber:</translation>
    </message>
    <message>
        <source>A&amp;mbient conditions:</source>
        <translation>&amp;Umgebungsbedingungen:</translation>
    </message>
    <message>
        <source>Customer</source>
        <translation>Auftraggeber</translation>
    </message>
    <message>
        <source>Ambient conditions</source>
        <translation>Umgebungsbedingungen</translation>
    </message>
    <message>
        <source>The customer</source>
        <translation>Der Auftraggeber</translation>
    </message>
    <message>
        <source>The ambient conditions</source>
        <translation>Die Umgebungsbedingungen</translation>
    </message>
    <message>
        <source>Calibrate the input zero</source>
        <translation>Den Eingangsnullpunkt kalibrieren</translation>
    </message>
    <message>
        <source>Calibrate the input full scale</source>
        <translation>Den Eingangsendwert kalibrieren</translation>
    </message>
    <message>
        <source>Make the input range permanent</source>
        <translation>Den Eingangsbereich dauerhaft speichern</translation>
    </message>
    <message>
        <source>Clear the input calibration flags</source>
        <translation>Die Kalibrierkennzeichen des Eingangs löschen</translation>
    </message>
    <message>
        <source>Scheduled calibration</source>
        <translation>Planmäßige Kalibrierung</translation>
    </message>
    <message>
        <source>Out of tolerance as found</source>
        <translation>Wie vorgefunden außerhalb der Toleranz</translation>
    </message>
    <message>
        <source>After repair</source>
        <translation>Nach einer Reparatur</translation>
    </message>
    <message>
        <source>New range for the application</source>
        <translation>Neuer Bereich für die Anwendung</translation>
    </message>
    <message>
        <source>Correcting an earlier change</source>
        <translation>Berichtigung einer früheren Änderung</translation>
    </message>
    <message>
        <source>Reason for the change</source>
        <translation>Grund der Änderung</translation>
    </message>
    <message>
        <source>Switch the module to CAL</source>
        <translation>Das Modul auf CAL schalten</translation>
    </message>
    <message>
        <source>Switch the module to RUN</source>
        <translation>Das Modul auf RUN schalten</translation>
    </message>
    <message>
        <source>Write the output full-scale DAC code</source>
        <translation>Den DAC-Code des Ausgangsendwerts schreiben</translation>
    </message>
    <message>
        <source>Write the output zero DAC code</source>
        <translation>Den DAC-Code des Ausgangsnullpunkts schreiben</translation>
    </message>
    <message>
        <source>Make the output range permanent</source>
        <translation>Den Ausgangsbereich dauerhaft speichern</translation>
    </message>
    <message>
        <source>Clear the output calibration flags</source>
        <translation>Die Kalibrierkennzeichen des Ausgangs löschen</translation>
    </message>
    <message>
        <source>Si&amp;gn...</source>
        <translation>U&amp;nterschreiben...</translation>
    </message>
    <message>
        <source>No records are kept (--no-record); a signature is a record of the run it signs.</source>
        <translation>Es werden keine Aufzeichnungen geführt (--no-record); eine Unterschrift ist eine Aufzeichnung des Laufs, den sie unterschreibt.</translation>
    </message>
    <message>
        <source>Tag %1: %2</source>
        <translation>Kennzeichen %1: %2</translation>
    </message>
    <message>
        <source>Calibration due</source>
        <translation>Kalibrierung fällig</translation>
    </message>
    <message>
        <source>Calibration overdue since %1 (certificate %2)</source>
        <translation>Kalibrierung überfällig seit %1 (Zertifikat %2)</translation>
    </message>
    <message>
        <source>Next calibration due %1 (certificate %2)</source>
        <translation>Nächste Kalibrierung fällig am %1 (Zertifikat %2)</translation>
    </message>
    <message>
        <source>The module %1 was changed outside this tool since it was last left:</source>
        <translation>Das Modul %1 wurde außerhalb dieses Programms verändert, seit es zuletzt so hinterlassen wurde:</translation>
    </message>
    <message>
        <source>output as found</source>
        <translation>Ausgang wie vorgefunden</translation>
    </message>
    <message>
        <source>output as left</source>
        <translation>Ausgang wie hinterlassen</translation>
    </message>
    <message>
        <source>The module's &amp;output, read by a meter on</source>
        <translation>Den &amp;Ausgang des Moduls mit einem Messgerät messen an</translation>
    </message>
    <message>
        <source>The meter's COM port</source>
        <translation>Der COM-Port des Messgeräts</translation>
    </message>
    <message>
        <source>No COM port is there for a meter.</source>
        <translation>Für ein Messgerät ist kein COM-Port da.</translation>
    </message>
    <message>
        <source>Output trim: </source>
        <translation>Abgleich des Ausgangs: </translation>
    </message>
    <message>
        <source>Meter on the output, COM%1</source>
        <translation>Messgerät am Ausgang, COM%1</translation>
    </message>
    <message>
        <source>Opening the meter...</source>
        <translation>Das Messgerät wird geöffnet...</translation>
    </message>
    <message>
        <source>DAC code driven</source>
        <translation>Angesteuerter DAC-Code</translation>
    </message>
    <message>
        <source>DAC code driven: %1 (%2)</source>
        <translation>Angesteuerter DAC-Code: %1 (%2)</translation>
    </message>
    <message>
        <source>zero-scale</source>
        <translation>Nullpunkt</translation>
    </message>
    <message>
        <source>full-scale</source>
        <translation>Endwert</translation>
    </message>
    <message>
        <source>Meter on the output</source>
        <translation>Messgerät am Ausgang</translation>
    </message>
    <message>
        <source>Show or close a meter's reading of the output, beside the DAC code driven (full mode)</source>
        <translation>Die Messung des Ausgangs durch ein Messgerät neben dem angesteuerten DAC-Code zeigen oder schließen (Vollmodus)</translation>
    </message>
</context>
<context>
    <name>CertificatePage</name>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>unknown: </source>
        <translation>unbekannt: </translation>
    </message>
    <message>
        <source>refused (Status 0)</source>
        <translation>abgelehnt (Status 0)</translation>
    </message>
    <message>
        <source>done</source>
        <translation>erledigt</translation>
    </message>
    <message>
        <source> to </source>
        <translation> bis </translation>
    </message>
    <message>
        <source>, inverted</source>
        <translation>, invertiert</translation>
    </message>
    <message>
        <source>, not inverted</source>
        <translation>, nicht invertiert</translation>
    </message>
    <message>
        <source>Input range</source>
        <translation>Eingangsbereich</translation>
    </message>
    <message>
        <source>Output range</source>
        <translation>Ausgangsbereich</translation>
    </message>
    <message>
        <source>Zero, found</source>
        <translation>Null, vorgef.</translation>
    </message>
    <message>
        <source>FS, found</source>
        <translation>EW, vorgef.</translation>
    </message>
    <message>
        <source>Zero, left</source>
        <translation>Null, hinterl.</translation>
    </message>
    <message>
        <source>FS, left</source>
        <translation>EW, hinterl.</translation>
    </message>
    <message>
        <source>Point</source>
        <translation>Punkt</translation>
    </message>
    <message>
        <source>Applied</source>
        <translation>Angelegt</translation>
    </message>
    <message>
        <source>Reading (mean)</source>
        <translation>Messwert (Mittel)</translation>
    </message>
    <message>
        <source>Spread</source>
        <translation>Streuung</translation>
    </message>
    <message>
        <source>Readings</source>
        <translation>Messungen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Tolerance</source>
        <translation>Toleranz</translation>
    </message>
    <message>
        <source>Verdict</source>
        <translation>Urteil</translation>
    </message>
    <message>
        <source> (guard %1 %)</source>
        <translation> (Schutzband %1 %)</translation>
    </message>
    <message>
        <source>pass</source>
        <translation>bestanden</translation>
    </message>
    <message>
        <source>unstable</source>
        <translation>instabil</translation>
    </message>
    <message>
        <source>fail</source>
        <translation>nicht bestanden</translation>
    </message>
    <message>
        <source>verified against its configuration file</source>
        <translation>gegen seine Konfigurationsdatei geprüft</translation>
    </message>
    <message>
        <source>measured at test points against a reference</source>
        <translation>an Prüfpunkten gegen eine Referenz gemessen</translation>
    </message>
    <message>
        <source>configured from its configuration file and verified against it</source>
        <translation>nach seiner Konfigurationsdatei eingestellt und dagegen geprüft</translation>
    </message>
    <message>
        <source>(no tag)</source>
        <translation>(kein Kennzeichen)</translation>
    </message>
    <message>
        <source>Zentrix signal-conditioning module, %1</source>
        <translation>Zentrix-Signalaufbereitungsmodul, %1</translation>
    </message>
    <message>
        <source>The module can be used as it stands: it holds the configuration and mode asked for, its switches are set for them, and both configured ranges are calibrated.</source>
        <translation>Das Modul ist so verwendbar: es hält die verlangte Konfiguration und den verlangten Modus ein, seine Schalter sind dafür gestellt, und beide eingestellten Bereiche sind kalibriert.</translation>
    </message>
    <message>
        <source>Every test point as left lies within the tolerance.</source>
        <translation>Jeder Prüfpunkt liegt wie hinterlassen innerhalb der Toleranz.</translation>
    </message>
    <message>
        <source>Not answering</source>
        <translation>Antwortet nicht</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Fehlgeschlagen</translation>
    </message>
    <message>
        <source>Certificate</source>
        <translation>Zertifikat</translation>
    </message>
    <message>
        <source>page %1 of %2</source>
        <translation>Seite %1 von %2</translation>
    </message>
    <message>
        <source>Module tag</source>
        <translation>Kennzeichen des Moduls</translation>
    </message>
    <message>
        <source>Version text</source>
        <translation>Versionstext</translation>
    </message>
    <message>
        <source>Performed by</source>
        <translation>Durchgeführt von</translation>
    </message>
    <message>
        <source>Work order</source>
        <translation>Auftrag</translation>
    </message>
    <message>
        <source>Date</source>
        <translation>Datum</translation>
    </message>
    <message>
        <source>Machine and port</source>
        <translation>Rechner und Schnittstelle</translation>
    </message>
    <message>
        <source>Configuration</source>
        <translation>Konfiguration</translation>
    </message>
    <message>
        <source>Its digest</source>
        <translation>Ihr Hashwert</translation>
    </message>
    <message>
        <source> as found, </source>
        <translation> vorgefunden, </translation>
    </message>
    <message>
        <source> as left</source>
        <translation> hinterlassen</translation>
    </message>
    <message>
        <source>Asked for</source>
        <translation>Verlangt</translation>
    </message>
    <message>
        <source>As found</source>
        <translation>Vorgefunden</translation>
    </message>
    <message>
        <source>As left</source>
        <translation>Hinterlassen</translation>
    </message>
    <message>
        <source>Input minimum</source>
        <translation>Eingang Minimum</translation>
    </message>
    <message>
        <source>Output minimum</source>
        <translation>Ausgang Minimum</translation>
    </message>
    <message>
        <source>Input maximum</source>
        <translation>Eingang Maximum</translation>
    </message>
    <message>
        <source>Output maximum</source>
        <translation>Ausgang Maximum</translation>
    </message>
    <message>
        <source>Output inverted</source>
        <translation>Ausgang invertiert</translation>
    </message>
    <message>
        <source>set for its range</source>
        <translation>für seinen Bereich gestellt</translation>
    </message>
    <message>
        <source>not set for its range</source>
        <translation>nicht für seinen Bereich gestellt</translation>
    </message>
    <message>
        <source>%1: file %2, module %3</source>
        <translation>%1: Datei %2, Modul %3</translation>
    </message>
    <message>
        <source>Differences from the file:</source>
        <translation>Abweichungen von der Datei:</translation>
    </message>
    <message>
        <source>Measurement at test points</source>
        <translation>Messung an Prüfpunkten</translation>
    </message>
    <message>
        <source>Decision rule</source>
        <translation>Entscheidungsregel</translation>
    </message>
    <message>
        <source>Adjustment</source>
        <translation>Justierung</translation>
    </message>
    <message>
        <source>As left, after adjustment</source>
        <translation>Hinterlassen, nach der Justierung</translation>
    </message>
    <message>
        <source>on the register of references and in date: traceable</source>
        <translation>im Register der Normale und innerhalb der Kalibrierfrist: rückführbar</translation>
    </message>
    <message>
        <source>NOT TRACEABLE: %1</source>
        <translation>NICHT RÜCKFÜHRBAR: %1</translation>
    </message>
    <message>
        <source>Reference</source>
        <translation>Referenz</translation>
    </message>
    <message>
        <source>serial</source>
        <translation>Seriennummer</translation>
    </message>
    <message>
        <source>calibration certificate</source>
        <translation>Kalibrierschein</translation>
    </message>
    <message>
        <source>due</source>
        <translation>fällig</translation>
    </message>
    <message>
        <source>expanded uncertainty</source>
        <translation>erweiterte Unsicherheit</translation>
    </message>
    <message>
        <source>of the value</source>
        <translation>des Werts</translation>
    </message>
    <message>
        <source>Switches the configured ranges need</source>
        <translation>Schalterstellungen für die eingestellten Bereiche</translation>
    </message>
    <message>
        <source>Calibration of every range</source>
        <translation>Kalibrierung aller Bereiche</translation>
    </message>
    <message>
        <source>Changes made to the module</source>
        <translation>Änderungen am Modul</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>Zeit</translation>
    </message>
    <message>
        <source>Change</source>
        <translation>Änderung</translation>
    </message>
    <message>
        <source>The module's answer</source>
        <translation>Antwort des Moduls</translation>
    </message>
    <message>
        <source>U (k = 2)</source>
        <translation>U (k = 2)</translation>
    </message>
    <message>
        <source>TUR</source>
        <translation>TUR</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>unbekannt</translation>
    </message>
    <message>
        <source>undecided</source>
        <translation>nicht entscheidbar</translation>
    </message>
    <message>
        <source>NOT TRACEABLE</source>
        <translation>NICHT RÜCKFÜHRBAR</translation>
    </message>
    <message>
        <source>Each point's expanded uncertainty U (k = 2) combines the reference's, the readings' standard error of the mean and the resolution of the reading, in % of the span; TUR is the tolerance over U, and a ratio below 4:1 is marked.</source>
        <translation>Die erweiterte Messunsicherheit U (k = 2) jedes Punktes setzt sich aus der des Normals, der Standardabweichung des Mittelwerts der Messwerte und der Auflösung der Anzeige zusammen, in % der Spanne; TUR ist die Toleranz geteilt durch U, ein Verhältnis unter 4:1 ist markiert.</translation>
    </message>
    <message>
        <source>%1 up</source>
        <translation>%1 oben</translation>
    </message>
    <message>
        <source>%1 down</source>
        <translation>%1 unten</translation>
    </message>
    <message>
        <source>PASS</source>
        <translation>BESTANDEN</translation>
    </message>
    <message>
        <source>FAIL</source>
        <translation>NICHT BESTANDEN</translation>
    </message>
    <message>
        <source>Calibration certificate</source>
        <translation>Kalibrierschein</translation>
    </message>
    <message>
        <source>Configuration certificate</source>
        <translation>Konfigurationsbescheinigung</translation>
    </message>
    <message>
        <source>not given in the laboratory file</source>
        <translation>in der Laboratoriumsdatei nicht angegeben</translation>
    </message>
    <message>
        <source>Accredited by %1, number %2</source>
        <translation>Akkreditiert durch %1, Nummer %2</translation>
    </message>
    <message>
        <source>Customer</source>
        <translation>Auftraggeber</translation>
    </message>
    <message>
        <source>not given</source>
        <translation>nicht angegeben</translation>
    </message>
    <message>
        <source>Method</source>
        <translation>Verfahren</translation>
    </message>
    <message>
        <source>Date of calibration</source>
        <translation>Datum der Kalibrierung</translation>
    </message>
    <message>
        <source>Date of issue</source>
        <translation>Ausstellungsdatum</translation>
    </message>
    <message>
        <source>Ambient conditions</source>
        <translation>Umgebungsbedingungen</translation>
    </message>
    <message>
        <source>not recorded</source>
        <translation>nicht aufgezeichnet</translation>
    </message>
    <message>
        <source>Traceability</source>
        <translation>Rückführung</translation>
    </message>
    <message>
        <source>calibrated by</source>
        <translation>kalibriert von</translation>
    </message>
    <message>
        <source>not stated on the register</source>
        <translation>im Register nicht angegeben</translation>
    </message>
    <message>
        <source>accreditation</source>
        <translation>Akkreditierung</translation>
    </message>
    <message>
        <source>The results relate only to the item calibrated.</source>
        <translation>Die Ergebnisse beziehen sich ausschließlich auf den kalibrierten Gegenstand.</translation>
    </message>
    <message>
        <source>Statements</source>
        <translation>Erklärungen</translation>
    </message>
    <message>
        <source>Authorised by</source>
        <translation>Freigegeben von</translation>
    </message>
    <message>
        <source>not yet authorised</source>
        <translation>noch nicht freigegeben</translation>
    </message>
    <message>
        <source>Made by zentrix %1 from the records of %2 on %3 (%4). Certificate %5; made again from the same records it reads the same but for its date of issue.</source>
        <translation>Erstellt von zentrix %1 aus den Aufzeichnungen von %2 auf %3 (%4). Schein %5; aus denselben Aufzeichnungen erneut erstellt, lautet er gleich bis auf sein Ausstellungsdatum.</translation>
    </message>
    <message>
        <source>Signatures</source>
        <translation>Unterschriften</translation>
    </message>
    <message>
        <source>Signed by</source>
        <translation>Unterschrieben von</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>Bedeutung</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>performed</source>
        <translation>durchgeführt</translation>
    </message>
    <message>
        <source>reviewed</source>
        <translation>geprüft</translation>
    </message>
    <message>
        <source>approved</source>
        <translation>freigegeben</translation>
    </message>
    <message>
        <source>Next calibration due</source>
        <translation>Nächste Kalibrierung fällig</translation>
    </message>
    <message>
        <source>Output at the same points</source>
        <translation>Ausgang an denselben Punkten</translation>
    </message>
    <message>
        <source>what the module's output terminals carried, read by a meter, against the output expected from the configured spans</source>
        <translation>was die Ausgangsklemmen des Moduls führten, mit einem Messgerät gemessen, gegenüber dem Ausgang, der aus den eingestellten Spannen erwartet wird</translation>
    </message>
    <message>
        <source>zero-scale code %1, full-scale code %2, found among %3 codes driven and measured</source>
        <translation>Nullpunktcode %1, Endwertcode %2, gefunden unter %3 angesteuerten und gemessenen Codes</translation>
    </message>
    <message>
        <source>Output trim</source>
        <translation>Abgleich des Ausgangs</translation>
    </message>
    <message>
        <source>Output as found</source>
        <translation>Ausgang wie vorgefunden</translation>
    </message>
    <message>
        <source>Expected</source>
        <translation>Erwartet</translation>
    </message>
    <message>
        <source>Output as left</source>
        <translation>Ausgang wie hinterlassen</translation>
    </message>
    <message>
        <source>Meter</source>
        <translation>Messgerät</translation>
    </message>
</context>
<context>
    <name>Layout</name>
    <message>
        <source>Calibrate input zero</source>
        <translation>Eingang Nullpunkt kalibrieren</translation>
    </message>
    <message>
        <source>Calibrate input full scale</source>
        <translation>Eingang Endwert kalibrieren</translation>
    </message>
    <message>
        <source>Clear calibration flags</source>
        <translation>Kalibrierkennungen löschen</translation>
    </message>
    <message>
        <source>Double-click or Ctrl+P to choose the COM port</source>
        <translation>Doppelklick oder Strg+P, um die COM-Schnittstelle zu wählen</translation>
    </message>
    <message>
        <source>Double-click or Ctrl+I to read the module's version</source>
        <translation>Doppelklick oder Strg+I, um die Version des Moduls zu lesen</translation>
    </message>
    <message>
        <source>Top strip</source>
        <translation>Oberer Streifen</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>Trennlinie</translation>
    </message>
    <message>
        <source> General </source>
        <translation> Allgemein </translation>
    </message>
    <message>
        <source>General</source>
        <translation>Allgemein</translation>
    </message>
    <message>
        <source> Input </source>
        <translation> Eingang </translation>
    </message>
    <message>
        <source>Input</source>
        <translation>Eingang</translation>
    </message>
    <message>
        <source> Output </source>
        <translation> Ausgang </translation>
    </message>
    <message>
        <source>Output</source>
        <translation>Ausgang</translation>
    </message>
    <message>
        <source>Status bar</source>
        <translation>Statusleiste</translation>
    </message>
    <message>
        <source>Line activity</source>
        <translation>Leitungsaktivität</translation>
    </message>
    <message>
        <source>Transmit lamp, to the module</source>
        <translation>Sendelampe, zum Modul</translation>
    </message>
    <message>
        <source>Receive lamp, from the module</source>
        <translation>Empfangslampe, vom Modul</translation>
    </message>
    <message>
        <source>To change active input/output range:&#xd;&#xa;------------------------------------------------------------&#xd;&#xa;1) Turn power off&#xd;&#xa;2) Select input and output ranges below&#xd;&#xa;3) Set SW1 &amp; JP6 according to the displayed positions&#xd;&#xa;4) Turn power on&#xd;&#xa;5) Select the desired input/output ranges and make the changes permanent</source>
        <translation>So ändern Sie den aktiven Ein-/Ausgangsbereich:&#xd;&#xa;------------------------------------------------------------&#xd;&#xa;1) Versorgung ausschalten&#xd;&#xa;2) Ein- und Ausgangsbereich unten wählen&#xd;&#xa;3) SW1 und JP6 wie angezeigt stellen&#xd;&#xa;4) Versorgung einschalten&#xd;&#xa;5) Gewünschte Ein-/Ausgangsbereiche wählen und dauerhaft machen</translation>
    </message>
    <message>
        <source>To change active input/output range:</source>
        <translation>So ändern Sie den aktiven Ein-/Ausgangsbereich:</translation>
    </message>
    <message>
        <source>To change active input/output range:&#xd;&#xa;------------------------------------------------------------&#xd;&#xa;1) Turn power off&#xd;&#xa;2) Select input and/or output range below&#xd;&#xa;3) Adjust SW1 and SW2 according to the displayed switch positions&#xd;&#xa;4) Turn power on</source>
        <translation>So ändern Sie den aktiven Ein-/Ausgangsbereich:&#xd;&#xa;------------------------------------------------------------&#xd;&#xa;1) Versorgung ausschalten&#xd;&#xa;2) Ein- und/oder Ausgangsbereich unten wählen&#xd;&#xa;3) SW1 und SW2 wie angezeigt stellen&#xd;&#xa;4) Versorgung einschalten</translation>
    </message>
    <message>
        <source>Press to switch to CAL/RUN modes</source>
        <translation>Drücken, um zwischen CAL und RUN umzuschalten</translation>
    </message>
    <message>
        <source>CAL/RUN switch</source>
        <translation>CAL/RUN-Schalter</translation>
    </message>
    <message>
        <source>Internal ambient temperature of the module in degrees Celcius</source>
        <translation>Innere Umgebungstemperatur des Moduls in Grad Celsius</translation>
    </message>
    <message>
        <source>Ambient temperature in degrees Celcius at which the calibration was performed</source>
        <translation>Umgebungstemperatur in Grad Celsius bei der Kalibrierung</translation>
    </message>
    <message>
        <source>Range</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Press button to read programmed input range information</source>
        <translation>Taste drücken, um den gespeicherten Eingangsbereich zu lesen</translation>
    </message>
    <message>
        <source>Press to read programmed input range information</source>
        <translation>Drücken, um den gespeicherten Eingangsbereich zu lesen</translation>
    </message>
    <message>
        <source>Read programmed input range</source>
        <translation>Gespeicherten Eingangsbereich lesen</translation>
    </message>
    <message>
        <source>Inpmin</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Input minimum</source>
        <translation>Eingang Minimum</translation>
    </message>
    <message>
        <source>Read</source>
        <translation>Wert</translation>
    </message>
    <message>
        <source>Input signal reading</source>
        <translation>Messwert des Eingangssignals</translation>
    </message>
    <message>
        <source>Input signal reading, programmed range</source>
        <translation>Messwert des Eingangssignals, gespeicherter Bereich</translation>
    </message>
    <message>
        <source>Inpmax</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Input maximum</source>
        <translation>Eingang Maximum</translation>
    </message>
    <message>
        <source>Ranges</source>
        <translation>Bereiche</translation>
    </message>
    <message>
        <source>Select input range to calibrate (this will change the input range temporarly)</source>
        <translation>Eingangsbereich zum Kalibrieren wählen (ändert den Eingangsbereich vorübergehend)</translation>
    </message>
    <message>
        <source>Input ranges</source>
        <translation>Eingangsbereiche</translation>
    </message>
    <message>
        <source>Press to read active input range information</source>
        <translation>Drücken, um den aktiven Eingangsbereich zu lesen</translation>
    </message>
    <message>
        <source>Read active input range</source>
        <translation>Aktiven Eingangsbereich lesen</translation>
    </message>
    <message>
        <source>1) Press button to set input range (this will make input range permanent)</source>
        <translation>1) Taste drücken, um den Eingangsbereich zu setzen (macht den Eingangsbereich dauerhaft)</translation>
    </message>
    <message>
        <source>Make input range permanent</source>
        <translation>Eingangsbereich dauerhaft machen</translation>
    </message>
    <message>
        <source>Zero</source>
        <translation>Null</translation>
    </message>
    <message>
        <source>To calibrate zero scale:&#xd;&#xa;----------------------------------------------------------------------------------&#xd;&#xa;1) Connect a precision calibrator to the input terminals&#xd;&#xa;2) Apply zero scale signal to the inputs&#xd;&#xa;3) Press button to correct zero scale errors&#xd;&#xa;4) Observe success on the status bar below</source>
        <translation>So kalibrieren Sie den Nullpunkt:&#xd;&#xa;----------------------------------------------------------------------------------&#xd;&#xa;1) Einen Präzisionskalibrator an die Eingangsklemmen anschließen&#xd;&#xa;2) Das Nullpunktsignal an den Eingang legen&#xd;&#xa;3) Taste drücken, um den Nullpunktfehler zu korrigieren&#xd;&#xa;4) Erfolgsmeldung in der Statusleiste unten abwarten</translation>
    </message>
    <message>
        <source>From the keyboard: Ctrl+Enter in the field calibrates.</source>
        <translation>Mit der Tastatur: Strg+Eingabe im Feld kalibriert.</translation>
    </message>
    <message>
        <source>Enter input minimum value</source>
        <translation>Eingangsminimum eingeben</translation>
    </message>
    <message>
        <source>FS</source>
        <translation>EW</translation>
    </message>
    <message>
        <source>To calibrate full scale:&#xd;&#xa;----------------------------------------------------------------------------------&#xd;&#xa;1) Connect a precision calibrator to the input terminals&#xd;&#xa;2) Apply full scale signal to the inputs&#xd;&#xa;3) Press button to correct full scale errors&#xd;&#xa;4) Observe success on the status bar below</source>
        <translation>So kalibrieren Sie den Endwert:&#xd;&#xa;----------------------------------------------------------------------------------&#xd;&#xa;1) Einen Präzisionskalibrator an die Eingangsklemmen anschließen&#xd;&#xa;2) Das Endwertsignal an den Eingang legen&#xd;&#xa;3) Taste drücken, um den Endwertfehler zu korrigieren&#xd;&#xa;4) Erfolgsmeldung in der Statusleiste unten abwarten</translation>
    </message>
    <message>
        <source>Enter input maximum value</source>
        <translation>Eingangsmaximum eingeben</translation>
    </message>
    <message>
        <source>Input signal reading, active range</source>
        <translation>Messwert des Eingangssignals, aktiver Bereich</translation>
    </message>
    <message>
        <source>Calibration Status</source>
        <translation>Kalibrierstatus</translation>
    </message>
    <message>
        <source>Right click to clear calibration status for all input ranges</source>
        <translation>Rechtsklick, um den Kalibrierstatus aller Eingangsbereiche zu löschen</translation>
    </message>
    <message>
        <source>Calibration status, input</source>
        <translation>Kalibrierstatus, Eingang</translation>
    </message>
    <message>
        <source>From the keyboard: Shift+F10 or the Menu key opens the menu.</source>
        <translation>Mit der Tastatur: Umschalt+F10 oder die Menütaste öffnet das Menü.</translation>
    </message>
    <message>
        <source>Press button to read programmed output range information</source>
        <translation>Taste drücken, um den gespeicherten Ausgangsbereich zu lesen</translation>
    </message>
    <message>
        <source>Read programmed output range</source>
        <translation>Gespeicherten Ausgangsbereich lesen</translation>
    </message>
    <message>
        <source>Output zero DAC code</source>
        <translation>DAC-Code Ausgang Null</translation>
    </message>
    <message>
        <source>Outmin</source>
        <translation>Min</translation>
    </message>
    <message>
        <source>Output minimum</source>
        <translation>Ausgang Minimum</translation>
    </message>
    <message>
        <source>Output full scale DAC code</source>
        <translation>DAC-Code Ausgang Endwert</translation>
    </message>
    <message>
        <source>Outmax</source>
        <translation>Max</translation>
    </message>
    <message>
        <source>Output maximum</source>
        <translation>Ausgang Maximum</translation>
    </message>
    <message>
        <source>Calculated output signal</source>
        <translation>Berechnetes Ausgangssignal</translation>
    </message>
    <message>
        <source>Calculated output signal, programmed range</source>
        <translation>Berechnetes Ausgangssignal, gespeicherter Bereich</translation>
    </message>
    <message>
        <source>Invert</source>
        <translation>Invert.</translation>
    </message>
    <message>
        <source>Output invert status</source>
        <translation>Invertierung des Ausgangs</translation>
    </message>
    <message>
        <source>Select input range to calibrate</source>
        <translation>Bereich zum Kalibrieren wählen</translation>
    </message>
    <message>
        <source>Output ranges</source>
        <translation>Ausgangsbereiche</translation>
    </message>
    <message>
        <source>Select output range to calibrate</source>
        <translation>Ausgangsbereich zum Kalibrieren wählen</translation>
    </message>
    <message>
        <source>Press to read active output range information</source>
        <translation>Drücken, um den aktiven Ausgangsbereich zu lesen</translation>
    </message>
    <message>
        <source>Read active output range</source>
        <translation>Aktiven Ausgangsbereich lesen</translation>
    </message>
    <message>
        <source>1) Press button to set input range (this will make output range permanent)&#xd;&#xa;2) Adjust JP6 as required</source>
        <translation>1) Taste drücken, um den Bereich zu setzen (macht den Ausgangsbereich dauerhaft)&#xd;&#xa;2) JP6 wie nötig stecken</translation>
    </message>
    <message>
        <source>Make output range permanent</source>
        <translation>Ausgangsbereich dauerhaft machen</translation>
    </message>
    <message>
        <source>To calibrate the output range:&#xd;&#xa;-----------------------------------------------------------------------------------------------&#xd;&#xa;1) Switch to CAL mode&#xd;&#xa;2) Connect an ammeter or voltmeter to output terminals&#xd;&#xa;3) Adjust zero/full scale DAC code until desired output is observed&#xd;&#xa;4) Press Set button to update DAC codes&#xd;&#xa;5) Observe success on the status bar&#xd;&#xa;6) Switch back to RUN mode</source>
        <translation>So kalibrieren Sie den Ausgangsbereich:&#xd;&#xa;-----------------------------------------------------------------------------------------------&#xd;&#xa;1) In den CAL-Modus schalten&#xd;&#xa;2) Ein Strom- oder Spannungsmessgerät an die Ausgangsklemmen anschließen&#xd;&#xa;3) DAC-Code für Null/Endwert verstellen, bis der gewünschte Ausgang gemessen wird&#xd;&#xa;4) Taste S drücken, um die DAC-Codes zu schreiben&#xd;&#xa;5) Erfolgsmeldung in der Statusleiste abwarten&#xd;&#xa;6) Zurück in den RUN-Modus schalten</translation>
    </message>
    <message>
        <source>Press button to set zero scale DAC code</source>
        <translation>Taste drücken, um den DAC-Code für Null zu setzen</translation>
    </message>
    <message>
        <source>Write zero-scale DAC code</source>
        <translation>DAC-Code für Null schreiben</translation>
    </message>
    <message>
        <source>Enter output minimum value</source>
        <translation>Ausgangsminimum eingeben</translation>
    </message>
    <message>
        <source>Press button to set full scale DAC code</source>
        <translation>Taste drücken, um den DAC-Code für den Endwert zu setzen</translation>
    </message>
    <message>
        <source>Write full-scale DAC code</source>
        <translation>DAC-Code für den Endwert schreiben</translation>
    </message>
    <message>
        <source>Enter output maximum value</source>
        <translation>Ausgangsmaximum eingeben</translation>
    </message>
    <message>
        <source>Calculated output signal, active range</source>
        <translation>Berechnetes Ausgangssignal, aktiver Bereich</translation>
    </message>
    <message>
        <source>Invert output</source>
        <translation>Invertieren</translation>
    </message>
    <message>
        <source>1) Check to invert the output signal</source>
        <translation>1) Anhaken, um das Ausgangssignal zu invertieren</translation>
    </message>
    <message>
        <source>Right click to clear calibration status for all output ranges</source>
        <translation>Rechtsklick, um den Kalibrierstatus aller Ausgangsbereiche zu löschen</translation>
    </message>
    <message>
        <source>Calibration status, output</source>
        <translation>Kalibrierstatus, Ausgang</translation>
    </message>
</context>
<context>
    <name>StatusLine</name>
    <message>
        <source>Calibrating input ZS...</source>
        <translation>Eingang Null wird kalibriert...</translation>
    </message>
    <message>
        <source>Calibrating input FS...</source>
        <translation>Eingang Endwert wird kalibriert...</translation>
    </message>
    <message>
        <source>Reading range...</source>
        <translation>Bereich wird gelesen...</translation>
    </message>
    <message>
        <source>Reading active range...</source>
        <translation>Aktiver Bereich wird gelesen...</translation>
    </message>
    <message>
        <source>Changing input range...</source>
        <translation>Eingangsbereich wird gewechselt...</translation>
    </message>
    <message>
        <source>Setting range...</source>
        <translation>Bereich wird gesetzt...</translation>
    </message>
    <message>
        <source>Failed.</source>
        <translation>Fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Success.</source>
        <translation>Erfolgreich.</translation>
    </message>
    <message>
        <source>Reading version...</source>
        <translation>Version wird gelesen...</translation>
    </message>
    <message>
        <source>Error occured while performing the operation !</source>
        <translation>Bei der Ausführung ist ein Fehler aufgetreten !</translation>
    </message>
    <message>
        <source>No COM port !</source>
        <translation>Keine COM-Schnittstelle !</translation>
    </message>
    <message>
        <source>Transmit queue full !</source>
        <translation>Sendepuffer voll !</translation>
    </message>
    <message>
        <source>No response !</source>
        <translation>Keine Antwort !</translation>
    </message>
    <message>
        <source>Unknown response.</source>
        <translation>Unbekannte Antwort.</translation>
    </message>
    <message>
        <source>Ready</source>
        <translation>Bereit</translation>
    </message>
    <message>
        <source>COM port opened.</source>
        <translation>COM-Schnittstelle geöffnet.</translation>
    </message>
    <message>
        <source>Changing range...</source>
        <translation>Bereich wird gewechselt...</translation>
    </message>
    <message>
        <source>Setting Toolkit version...</source>
        <translation>Toolkit-Version wird gesetzt...</translation>
    </message>
    <message>
        <source>Writing DAC ZS...</source>
        <translation>DAC Null wird geschrieben...</translation>
    </message>
    <message>
        <source>Writing DAC FS...</source>
        <translation>DAC Endwert wird geschrieben...</translation>
    </message>
</context>
<context>
    <name>TfrmComSelect</name>
    <message>
        <source>Select COM Port</source>
        <translation>COM-Schnittstelle wählen</translation>
    </message>
    <message>
        <source>Please select COM port:</source>
        <translation>Bitte COM-Schnittstelle wählen:</translation>
    </message>
    <message>
        <source>Please select a COM port from available com ports</source>
        <translation>Bitte eine der verfügbaren COM-Schnittstellen wählen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>Press to open the selected COM port</source>
        <translation>Drücken, um die gewählte COM-Schnittstelle zu öffnen</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
</context>
<context>
    <name>TfrmMain</name>
    <message>
        <source>Do you want to switch to full mode?</source>
        <translation>Möchten Sie in den vollen Modus wechseln?</translation>
    </message>
    <message>
        <source>'%1' is not a valid floating point value</source>
        <translation>'%1' ist keine gültige Gleitkommazahl</translation>
    </message>
    <message>
        <source>Invalid input range. Valid range must be between %1 to %2</source>
        <translation>Ungültiger Eingangsbereich. Der gültige Bereich liegt zwischen %1 und %2</translation>
    </message>
    <message>
        <source>Invalid output range. Valid range must be between %1 to %2</source>
        <translation>Ungültiger Ausgangsbereich. Der gültige Bereich liegt zwischen %1 und %2</translation>
    </message>
    <message>
        <source>No COM port defined. Program will not communicate with the unit.</source>
        <translation>Keine COM-Schnittstelle festgelegt. Das Programm wird nicht mit dem Gerät kommunizieren.</translation>
    </message>
</context>
<context>
    <name>UserPrompts</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>Bestätigen</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>zx::LiveReading</name>
    <message>
        <source>Trend of the last minute</source>
        <translation>Verlauf der letzten Minute</translation>
    </message>
    <message>
        <source>last minute</source>
        <translation>letzte Minute</translation>
    </message>
    <message>
        <source>Live reading</source>
        <translation>Live-Messwert</translation>
    </message>
    <message>
        <source>No reading yet</source>
        <translation>Noch kein Messwert</translation>
    </message>
    <message>
        <source>Reading</source>
        <translation>Messwert</translation>
    </message>
    <message>
        <source>Reading in % of the span</source>
        <translation>Messwert in % der Spanne</translation>
    </message>
    <message>
        <source>Mean and spread</source>
        <translation>Mittelwert und Streuung</translation>
    </message>
    <message>
        <source>Steadiness</source>
        <translation>Stabilität</translation>
    </message>
    <message>
        <source>%1, configured %2 to %3 %4</source>
        <translation>%1, eingestellt %2 bis %3 %4</translation>
    </message>
    <message>
        <source>the module did not answer the last read</source>
        <translation>das Modul hat die letzte Abfrage nicht beantwortet</translation>
    </message>
    <message>
        <source>%1 % of the span</source>
        <translation>%1 % der Spanne</translation>
    </message>
    <message>
        <source>Last %1 s: mean %2 %3, spread %4 %3</source>
        <translation>Letzte %1 s: Mittelwert %2 %3, Streuung %4 %3</translation>
    </message>
    <message>
        <source>stable: steady enough to calibrate</source>
        <translation>stabil: ruhig genug zum Kalibrieren</translation>
    </message>
    <message>
        <source>not stable yet</source>
        <translation>noch nicht stabil</translation>
    </message>
    <message>
        <source>old: no reading for %1 s</source>
        <translation>veraltet: seit %1 s kein Messwert</translation>
    </message>
    <message>
        <source>No reading</source>
        <translation>Kein Messwert</translation>
    </message>
    <message>
        <source>waiting for the module's own range: read it in the window</source>
        <translation>wartet auf den eigenen Bereich des Moduls: im Fenster einlesen</translation>
    </message>
</context>
<context>
    <name>Phrases</name>
    <message>
        <source>none: not usable as found (%1)</source>
        <translation>keine: wie vorgefunden nicht verwendbar (%1)</translation>
    </message>
    <message>
        <source>its input range %1 is not calibrated (%2)</source>
        <translation>sein Eingangsbereich %1 ist nicht kalibriert (%2)</translation>
    </message>
    <message>
        <source>its output range %1 is not calibrated (%2)</source>
        <translation>sein Ausgangsbereich %1 ist nicht kalibriert (%2)</translation>
    </message>
    <message>
        <source>made: a point as found was beyond the adjust limit</source>
        <translation>durchgeführt: ein Punkt lag wie vorgefunden außerhalb der Justiergrenze</translation>
    </message>
    <message>
        <source>made, as asked (--adjust always)</source>
        <translation>durchgeführt, wie verlangt (--adjust always)</translation>
    </message>
    <message>
        <source>none (--adjust never)</source>
        <translation>keine (--adjust never)</translation>
    </message>
    <message>
        <source>none: every point as found was within the adjust limit</source>
        <translation>keine: jeder Punkt lag wie vorgefunden innerhalb der Justiergrenze</translation>
    </message>
    <message>
        <source>zero and full scale UNCAL</source>
        <translation>Nullpunkt und Endwert UNCAL</translation>
    </message>
    <message>
        <source>zero UNCAL</source>
        <translation>Nullpunkt UNCAL</translation>
    </message>
    <message>
        <source>full scale UNCAL</source>
        <translation>Endwert UNCAL</translation>
    </message>
    <message>
        <source>simple acceptance</source>
        <translation>einfache Akzeptanz</translation>
    </message>
    <message>
        <source>guard-banded by the expanded uncertainty of the measurement (ILAC-G8), k = 2</source>
        <translation>mit Schutzband aus der erweiterten Messunsicherheit (ILAC-G8), k = 2</translation>
    </message>
    <message>
        <source>check started</source>
        <translation>Messung begonnen</translation>
    </message>
    <message>
        <source>check at test points</source>
        <translation>Messung an Prüfpunkten</translation>
    </message>
    <message>
        <source>apply configuration</source>
        <translation>Konfiguration anwenden</translation>
    </message>
    <message>
        <source>verify configuration</source>
        <translation>Konfiguration prüfen</translation>
    </message>
    <message>
        <source>ask for CAL/RUN mode</source>
        <translation>CAL/RUN-Modus abfragen</translation>
    </message>
    <message>
        <source>calibrate input full scale</source>
        <translation>Eingangsendwert kalibrieren</translation>
    </message>
    <message>
        <source>calibrate input zero</source>
        <translation>Eingangsnullpunkt kalibrieren</translation>
    </message>
    <message>
        <source>choose the input range</source>
        <translation>Eingangsbereich wählen</translation>
    </message>
    <message>
        <source>choose the output range</source>
        <translation>Ausgangsbereich wählen</translation>
    </message>
    <message>
        <source>clear input calibration flags</source>
        <translation>Kalibrierkennzeichen des Eingangs löschen</translation>
    </message>
    <message>
        <source>clear output calibration flags</source>
        <translation>Kalibrierkennzeichen des Ausgangs löschen</translation>
    </message>
    <message>
        <source>drive the output DAC code</source>
        <translation>DAC-Code des Ausgangs ausgeben</translation>
    </message>
    <message>
        <source>make input range permanent</source>
        <translation>Eingangsbereich dauerhaft speichern</translation>
    </message>
    <message>
        <source>make output range permanent</source>
        <translation>Ausgangsbereich dauerhaft speichern</translation>
    </message>
    <message>
        <source>switch CAL/RUN mode</source>
        <translation>CAL/RUN-Modus umschalten</translation>
    </message>
    <message>
        <source>write output full-scale DAC code</source>
        <translation>DAC-Code für den Ausgangsendwert schreiben</translation>
    </message>
    <message>
        <source>write output zero DAC code</source>
        <translation>DAC-Code für den Ausgangsnullpunkt schreiben</translation>
    </message>
    <message>
        <source>write toolkit version</source>
        <translation>Toolkit-Version schreiben</translation>
    </message>
    <message>
        <source>failed: %1</source>
        <translation>fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>none: every output point as found was within the adjust limit</source>
        <translation>keine: jeder Ausgangspunkt lag wie vorgefunden innerhalb der Justiergrenze</translation>
    </message>
</context>
<context>
    <name>Signing</name>
    <message>
        <source>Performed</source>
        <translation>Durchgeführt</translation>
    </message>
    <message>
        <source>Reviewed</source>
        <translation>Geprüft</translation>
    </message>
    <message>
        <source>Approved</source>
        <translation>Freigegeben</translation>
    </message>
    <message>
        <source>Sign run %1</source>
        <translation>Lauf %1 unterschreiben</translation>
    </message>
    <message>
        <source>Signatures of this run:</source>
        <translation>Unterschriften dieses Laufs:</translation>
    </message>
    <message>
        <source>Signatures of this run</source>
        <translation>Unterschriften dieses Laufs</translation>
    </message>
    <message>
        <source>Meaning of the signature</source>
        <translation>Bedeutung der Unterschrift</translation>
    </message>
    <message>
        <source>&amp;Meaning:</source>
        <translation>&amp;Bedeutung:</translation>
    </message>
    <message>
        <source>Account</source>
        <translation>Benutzerkonto</translation>
    </message>
    <message>
        <source>Another &amp;person</source>
        <translation>Andere &amp;Person</translation>
    </message>
    <message>
        <source>A&amp;ccount:</source>
        <translation>Benutzer&amp;konto:</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Passwort</translation>
    </message>
    <message>
        <source>&amp;Password:</source>
        <translation>Pass&amp;wort:</translation>
    </message>
    <message>
        <source>optional, e.g. results reviewed</source>
        <translation>freiwillig, z. B. Ergebnisse geprüft</translation>
    </message>
    <message>
        <source>Reason</source>
        <translation>Grund</translation>
    </message>
    <message>
        <source>&amp;Reason:</source>
        <translation>&amp;Grund:</translation>
    </message>
    <message>
        <source>Outcome</source>
        <translation>Ergebnis</translation>
    </message>
    <message>
        <source>&amp;Sign</source>
        <translation>&amp;Unterschreiben</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1 by %2, %3</source>
        <translation>%1 von %2, %3</translation>
    </message>
    <message>
        <source>none yet</source>
        <translation>noch keine</translation>
    </message>
    <message>
        <source>Give the account that signs.</source>
        <translation>Geben Sie das Benutzerkonto an, das unterschreibt.</translation>
    </message>
    <message>
        <source>Not signed: %1</source>
        <translation>Nicht unterschrieben: %1</translation>
    </message>
    <message>
        <source>Signed: %1 by %2.</source>
        <translation>Unterschrieben: %1 von %2.</translation>
    </message>
</context>
</TS>
