// The launcher's text table and its lookup by key.
#include "core/text.h"

#include <atomic>
#include <cstring>

// Turns short text keys into the launcher's wording in one of five languages. The current language
// is a single shared number. It starts as English, changes only through tr_set_language, and is
// read anew by each tr call, while tr_in takes the language as an argument and leaves the shared
// number alone. Both end in the same lookup, which falls back to English for a missing translation
// and to the key itself for an unknown one. A system locale name can be turned into a language
// number for these calls, and two row-based functions let a caller walk the table and spot gaps
// that the fallback would hide.
const char *const NOTES_LANG[6] = {"", "", "fr", "de", "it", "es"};
// Both arrays are indexed by language number, in the same order as the table's columns: 2 is "fr",
// "french" and the French column alike. Slot 0 belongs to no language and is there so that the
// number can be used as it is, without subtracting one. Reordering one array alone would break
// that match, because tr_language_of_locale returns an index into NOTES_LANG that lookup later
// uses as a column.
const char *const LANG_NAMES[6] = {"", "english", "french", "german", "italian", "spanish"};

namespace {

// Column 0 is the key; columns 1..5 are the language numbers.
struct text_row {
    // A row needs at least its key and its English cell, since lookup reads both without a null
    // check. A translation left off the end becomes null by aggregate initialisation, and lookup
    // then shows the English text. The cells of one row must hold the same % conversions in the
    // same order, because the caller passes the same arguments whatever the language. The "month"
    // cell is one string of twelve names to be split at the blanks, not every four bytes: in UTF-8
    // "FÉV" takes four bytes where "JAN" takes three.
    const char *cell[6];
};

} // namespace

// The last ten keys are the step sentences the build script prints, so its
// progress text can be passed to tr unchanged.
static constexpr text_row T[] = {
    {{"news", "NEWS", "ACTUALITÉS", "NEUIGKEITEN", "NOVITÀ", "NOVEDADES"}},
    {{"nav_all", "see all ›", "tout voir ›", "alle ansehen ›", "vedi tutto ›", "ver todo ›"}},
    {{"verify", "VERIFY", "VÉRIFIER", "PRÜFEN", "VERIFICA", "VERIFICAR"}},
    {{"options", "OPTIONS", "OPTIONS", "OPTIONEN", "OPZIONI", "OPCIONES"}},
    {{"play", "PLAY", "JOUER", "SPIELEN", "GIOCA", "JUGAR"}},
    {{"download", "DOWNLOAD", "TÉLÉCHARGEMENT", "DOWNLOAD", "DOWNLOAD", "DESCARGA"}},
    {{"install", "INSTALL", "INSTALLATION", "INSTALLATION", "INSTALLAZIONE", "INSTALACIÓN"}},
    {{"st_ready", "Everything is up to date, ready to play!", "Tout est à jour, prêt à jouer !",
      "Alles ist aktuell, bereit zum Spielen!", "Tutto aggiornato, pronto per giocare!",
      "¡Todo está al día, listo para jugar!"}},
    {{"st_offline", "Offline: updates not checked", "Hors ligne : mises à jour non vérifiées",
      "Offline: Updates nicht geprüft", "Offline: aggiornamenti non controllati",
      "Sin conexión: actualizaciones sin comprobar"}},
    {{"st_updating", "Updating the game…", "Mise à jour du jeu…", "Das Spiel wird aktualisiert…",
      "Aggiornamento del gioco…", "Actualizando el juego…"}},
    {{"st_building", "Building the game from your ROM…",
      "Construction du jeu à partir de votre ROM…", "Das Spiel wird aus deinem ROM gebaut…",
      "Creazione del gioco dalla tua ROM…", "Creando el juego a partir de tu ROM…"}},
    {{"st_pack", "Getting the HD pack…", "Récupération du pack HD…", "HD-Paket wird geholt…",
      "Download del pacchetto HD…", "Obteniendo el paquete HD…"}},
    {{"st_failed", "Something went wrong: the reason is above and in launcher.log",
      "Un problème est survenu : la raison est indiquée plus haut et dans launcher.log",
      "Etwas ist schiefgelaufen: Der Grund steht oben und in launcher.log",
      "Qualcosa è andato storto: il motivo è qui sopra e in launcher.log",
      "Algo ha fallado: el motivo está arriba y en launcher.log"}},
    {{"st_no_updates_here", "Ready to play (updates and the HD pack: Windows only for now)",
      "Prêt à jouer (mises à jour et pack HD : Windows uniquement pour l'instant)",
      "Bereit zum Spielen (Updates und HD-Paket: vorerst nur unter Windows)",
      "Pronto per giocare (aggiornamenti e pacchetto HD: per ora solo su Windows)",
      "Listo para jugar (actualizaciones y paquete HD: por ahora solo en Windows)"}},
    {{"retry", "RETRY", "RÉESSAYER", "WIEDERHOLEN", "RIPROVA", "REINTENTAR"}},
    {{"options_title", "GAME OPTIONS", "OPTIONS DU JEU", "SPIELOPTIONEN", "OPZIONI DI GIOCO",
      "OPCIONES DEL JUEGO"}},
    {{"options_note", "used when the game starts", "appliquées au lancement du jeu",
      "gelten ab dem nächsten Spielstart", "applicate all'avvio del gioco",
      "se aplican al iniciar el juego"}},
    {{"mode_classic", "Classic", "Classique", "Klassisch", "Classica", "Clásico"}},
    {{"mode_classic_help", "Like back then on the DS: two screens, the original picture",
      "Comme à l'époque sur DS : deux écrans, l'image d'origine",
      "Wie damals auf dem DS: zwei Bildschirme, das Originalbild",
      "Come ai tempi del DS: due schermi, l'immagine originale",
      "Como antes en la DS: dos pantallas, la imagen original"}},
    {{"mode_ravere", "Ravere", "Ravere", "Ravere", "Ravere", "Ravere"}},
    {{"mode_ravere_help", "One wide screen, sharp 3D, HD pack, modern menus",
      "Un seul écran large, 3D nette, pack HD, menus modernes",
      "Ein breiter Bildschirm, scharfes 3D, HD-Paket, moderne Menüs",
      "Un unico schermo largo, 3D nitido, pacchetto HD, menu moderni",
      "Una sola pantalla ancha, 3D nítido, paquete HD, menús modernos"}},
    {{"mode_note", "The mode sets the whole look of the game at once",
      "Le mode règle d'un coup tout l'aspect du jeu",
      "Der Modus legt das ganze Aussehen des Spiels auf einmal fest",
      "La modalità cambia in un colpo tutto l'aspetto del gioco",
      "El modo cambia de una vez todo el aspecto del juego"}},
    {{"window", "Display", "Affichage", "Anzeige", "Schermo", "Pantalla"}},
    {{"fullscreen", "Full screen", "Plein écran", "Vollbild", "Schermo intero",
      "Pantalla completa"}},
    {{"windowed", "Window", "Fenêtre", "Fenster", "Finestra", "Ventana"}},
    {{"volume", "Volume", "Volume", "Lautstärke", "Volume", "Volumen"}},
    {{"keys_action", "Action", "Action", "Aktion", "Azione", "Acción"}},
    {{"keys_key", "Key", "Touche", "Taste", "Tasto", "Tecla"}},
    {{"keys_key2", "Second key", "Deuxième touche", "Zweite Taste", "Secondo tasto",
      "Segunda tecla"}},
    {{"keys_button", "Controller button", "Bouton de manette", "Controller-Taste",
      "Pulsante del controller", "Botón del mando"}},
    {{"keys_press_key", "Press a key…", "Appuyez sur une touche…", "Drück eine Taste…",
      "Premi un tasto…", "Pulsa una tecla…"}},
    {{"keys_press_button", "Press a button…", "Appuyez sur un bouton…",
      "Drück eine Controller-Taste…", "Premi un pulsante…", "Pulsa un botón…"}},
    {{"keys_no_pad", "No controller connected", "Aucune manette connectée",
      "Kein Controller verbunden", "Nessun controller collegato", "Ningún mando conectado"}},
    {{"keys_help", "Click a key to change it. Saved at once, for the next time the game starts",
      "Cliquez sur une touche pour la changer. Enregistré tout de suite, pour le prochain "
      "lancement du jeu",
      "Klick auf eine Taste, um sie zu ändern. Wird sofort gespeichert, für den nächsten "
      "Spielstart",
      "Clicca su un tasto per cambiarlo. Salvato subito, per il prossimo avvio del gioco",
      "Haz clic en una tecla para cambiarla. Se guarda al momento, para la próxima vez que "
      "inicies el juego"}},
    {{"keys_esc_cancels", "Esc cancels. A key used elsewhere swaps with this one",
      "Échap annule. Une touche déjà utilisée ailleurs est échangée avec celle-ci",
      "Esc bricht ab. Eine anderswo belegte Taste wird mit dieser getauscht",
      "Esc annulla. Un tasto già usato altrove viene scambiato con questo",
      "Esc cancela. Una tecla usada en otro sitio se intercambia con esta"}},
    {{"err_keys", "Couldn't write controls.ini: the keys are as they were",
      "Impossible d'écrire controls.ini : les touches n'ont pas changé",
      "controls.ini konnte nicht geschrieben werden: Die Tasten bleiben, wie sie waren",
      "Impossibile scrivere controls.ini: i tasti restano come prima",
      "No se pudo escribir controls.ini: las teclas siguen como estaban"}},
    {{"launcher_size", "Launcher size", "Taille du launcher", "Größe des Launchers",
      "Dimensione del launcher", "Tamaño del launcher"}},
    {{"keys_pad", "Controller buttons", "Boutons de la manette", "Controller-Tasten",
      "Pulsanti del controller", "Botones del mando"}},
    {{"keys_keyboard", "Keyboard keys", "Touches du clavier", "Tastaturtasten",
      "Tasti della tastiera", "Teclas del teclado"}},
    {{"configure", "Set up… ›", "Configurer… ›", "Einrichten… ›", "Configura… ›", "Configurar… ›"}},
    {{"reset_defaults", "Reset to defaults", "Rétablir les valeurs par défaut",
      "Auf Standard zurücksetzen", "Ripristina predefiniti", "Restablecer valores por defecto"}},
    {{"lang_name", "English", "Français", "Deutsch", "Italiano", "Español"}},
    {{"dl_waiting", "Waiting", "En attente", "Wartet", "In attesa", "En espera"}},
    {{"dl_update", "Update %s", "Mise à jour %s", "Update %s", "Aggiornamento %s",
      "Actualización %s"}},
    {{"dl_pack", "HD pack (%d/%d)", "Pack HD (%d/%d)", "HD-Paket (%d/%d)", "Pacchetto HD (%d/%d)",
      "Paquete HD (%d/%d)"}},
    {{"dl_done", "Everything is downloaded", "Tout est téléchargé", "Alles heruntergeladen",
      "Tutto scaricato", "Todo descargado"}},
    {{"in_copy", "Putting the new version in place", "Mise en place de la nouvelle version",
      "Neue Version wird eingerichtet", "Installazione della nuova versione",
      "Colocando la nueva versión"}},
    {{"in_build", "%s", "%s", "%s", "%s", "%s"}},
    {{"in_pack", "HD pack: %d/%d", "Pack HD : %d/%d", "HD-Paket: %d/%d", "Pacchetto HD: %d/%d",
      "Paquete HD: %d/%d"}},
    {{"in_done", "Everything is installed", "Tout est installé", "Alles installiert",
      "Tutto installato", "Todo instalado"}},
    {{"offline_news", "Offline: the notes of this version",
      "Hors ligne : les notes de cette version", "Offline: Hinweise zu dieser Version",
      "Offline: le note di questa versione", "Sin conexión: las notas de esta versión"}},
    {{"month", "JAN FEB MAR APR MAY JUN JUL AUG SEP OCT NOV DEC",
      "JAN FÉV MAR AVR MAI JUN JUL AOÛ SEP OCT NOV DÉC",
      "JAN FEB MÄR APR MAI JUN JUL AUG SEP OKT NOV DEZ",
      "GEN FEB MAR APR MAG GIU LUG AGO SET OTT NOV DIC",
      "ENE FEB MAR ABR MAY JUN JUL AGO SEP OCT NOV DIC"}},
    {{"update_available", "Version %s is out (updates are off in the settings)",
      "La version %s est sortie (mises à jour désactivées dans les réglages)",
      "Version %s ist da (Updates sind in den Einstellungen aus)",
      "La versione %s è uscita (aggiornamenti disattivati nelle impostazioni)",
      "La versión %s ya salió (actualizaciones desactivadas en los ajustes)"}},
    {{"st_rom", "Choose your Velmora ROM (European or American, .nds or .zip)",
      "Choisissez votre ROM de Velmora (européenne ou américaine, .nds ou .zip)",
      "Wähle dein Velmora-ROM (europäisch oder amerikanisch, .nds oder .zip)",
      "Scegli la tua ROM di Velmora (europea o americana, .nds o .zip)",
      "Elige tu ROM de Velmora (europea o americana, .nds o .zip)"}},
    {{"choose_rom", "CHOOSE THE ROM", "CHOISIR LA ROM", "ROM WÄHLEN", "SCEGLI LA ROM",
      "ELEGIR LA ROM"}},
    {{"rom_title", "Your Velmora ROM", "Votre ROM de Velmora", "Dein Velmora-ROM",
      "La tua ROM di Velmora", "Tu ROM de Velmora"}},
    {{"rom_copy", "Copying your ROM…", "Copie de votre ROM…", "Dein ROM wird kopiert…",
      "Copia della tua ROM…", "Copiando tu ROM…"}},
    {{"rom_bad", "That ROM can't be used (.nds or .zip, readable)",
      "Cette ROM est inutilisable (.nds ou .zip, lisible)",
      "Dieses ROM ist unbrauchbar (.nds oder .zip, lesbar)",
      "Questa ROM non è utilizzabile (.nds o .zip, leggibile)",
      "Esa ROM no se puede usar (.nds o .zip, legible)"}},
    {{"err_build", "The build stopped: build/build.log says why",
      "La compilation s'est arrêtée : build/build.log en donne la raison",
      "Der Build wurde abgebrochen: build/build.log nennt den Grund",
      "La compilazione si è fermata: il motivo è in build/build.log",
      "La compilación se detuvo: build/build.log explica por qué"}},
    {{"err_hdpack", "HD pack: %s", "Pack HD : %s", "HD-Paket: %s", "Pacchetto HD: %s",
      "Paquete HD: %s"}},
    {{"err_hdpack_missing", "The HD pack tool is missing: choose Classic in OPTIONS to play now",
      "L'outil du pack HD est introuvable : choisissez Classique dans OPTIONS pour jouer tout "
      "de suite",
      "Das HD-Paket-Tool fehlt: Wähle Klassisch unter OPTIONEN, um jetzt zu spielen",
      "Manca lo strumento del pacchetto HD: scegli Classica in OPZIONI per giocare subito",
      "Falta la herramienta del paquete HD: elige Clásico en OPCIONES para jugar ya"}},
    {{"err_hdpack_busy", "The HD pack is already being installed (is the game open?)",
      "Le pack HD est déjà en cours d'installation (le jeu est-il ouvert ?)",
      "Das HD-Paket wird bereits installiert (ist das Spiel offen?)",
      "Il pacchetto HD è già in installazione (il gioco è aperto?)",
      "El paquete HD ya se está instalando (¿está abierto el juego?)"}},
    {{"err_hdpack_local", "The HD pack tool stopped: hd-pack.log in the game folder says why",
      "L'outil du pack HD s'est arrêté : hd-pack.log dans le dossier du jeu en donne la raison",
      "Das HD-Paket-Tool wurde beendet: hd-pack.log im Spielordner nennt den Grund",
      "Lo strumento del pacchetto HD si è fermato: il motivo è in hd-pack.log nella cartella "
      "del gioco",
      "La herramienta del paquete HD se detuvo: hd-pack.log en la carpeta del juego explica por "
      "qué"}},
    {{"err_build_start", "The build couldn't start", "La compilation n'a pas pu démarrer",
      "Der Build konnte nicht starten", "Impossibile avviare la compilazione",
      "La compilación no pudo empezar"}},
    {{"err_build_rollback", "%s (to go back to the version before: %s)",
      "%s (pour revenir à la version d'avant : %s)", "%s (zurück zur vorigen Version: %s)",
      "%s (per tornare alla versione precedente: %s)",
      "%s (para volver a la versión anterior: %s)"}},
    {{"err_update_damaged", "The downloaded update was damaged: it will be downloaded again",
      "La mise à jour téléchargée était endommagée : elle sera téléchargée à nouveau",
      "Das heruntergeladene Update war beschädigt: Es wird erneut heruntergeladen",
      "L'aggiornamento scaricato era danneggiato: verrà scaricato di nuovo",
      "La actualización descargada estaba dañada: se descargará de nuevo"}},
    {{"err_rom_copy", "Your ROM couldn't be copied (%s)", "Votre ROM n'a pas pu être copiée (%s)",
      "Dein ROM konnte nicht kopiert werden (%s)", "La tua ROM non è stata copiata (%s)",
      "Tu ROM no se pudo copiar (%s)"}},
    {{"err_rom_too_big", "That file is too large to be a DS ROM (512 MB at most)",
      "Ce fichier est trop gros pour être une ROM DS (512 Mo au maximum)",
      "Diese Datei ist zu groß für ein DS-ROM (höchstens 512 MB)",
      "Questo file è troppo grande per essere una ROM DS (al massimo 512 MB)",
      "Ese archivo es demasiado grande para ser una ROM de DS (512 MB como máximo)"}},
    {{"err_play", "The game couldn't start (%s)", "Le jeu n'a pas pu démarrer (%s)",
      "Das Spiel konnte nicht starten (%s)", "Il gioco non è partito (%s)",
      "El juego no pudo empezar (%s)"}},
    {{"err_settings", "settings.ini can't be written: your choice wasn't saved",
      "Impossible d'écrire settings.ini : votre choix n'a pas été enregistré",
      "settings.ini kann nicht geschrieben werden: Deine Auswahl wurde nicht gespeichert",
      "Impossibile scrivere settings.ini: la tua scelta non è stata salvata",
      "No se puede escribir settings.ini: tu elección no se guardó"}},
    {{"err_settings_read", "settings.ini can't be read: the defaults are shown",
      "Impossible de lire settings.ini : les valeurs par défaut sont affichées",
      "settings.ini kann nicht gelesen werden: Die Standardwerte werden angezeigt",
      "Impossibile leggere settings.ini: vengono mostrati i valori predefiniti",
      "No se puede leer settings.ini: se muestran los valores por defecto"}},
    {{"err_picker",
      "No file window here (zenity or kdialog): put your ROM in the rom folder and press VERIFY",
      "Pas de fenêtre de choix de fichier ici (zenity ou kdialog) : mettez votre ROM dans le "
      "dossier rom et appuyez sur VÉRIFIER",
      "Hier gibt es kein Dateifenster (zenity oder kdialog): Leg dein ROM in den Ordner rom und "
      "drück PRÜFEN",
      "Nessuna finestra di scelta file qui (zenity o kdialog): metti la tua ROM nella cartella "
      "rom e premi VERIFICA",
      "No hay ventana de archivos aquí (zenity o kdialog): pon tu ROM en la carpeta rom y pulsa "
      "VERIFICAR"}},
    {{"start_no_fonts",
      "The launcher can't start: the fonts folder beside it is missing. Unzip the whole folder "
      "first, then start the launcher from there.",
      "Le launcher ne peut pas démarrer : le dossier fonts à côté de lui manque. Décompressez "
      "d'abord tout le dossier, puis lancez le launcher depuis celui-ci.",
      "Der Launcher kann nicht starten: Der Ordner fonts daneben fehlt. Entpacke zuerst den "
      "ganzen Ordner und starte den Launcher dann von dort.",
      "Il launcher non può avviarsi: manca la cartella fonts accanto a lui. Estrai prima "
      "l'intera cartella, poi avvia il launcher da lì.",
      "El launcher no puede iniciarse: falta la carpeta fonts a su lado. Descomprime primero "
      "toda la carpeta y luego inicia el launcher desde allí."}},
    {{"start_failed",
      "The launcher can't open its window, and there is no game to start yet. Unzip the whole "
      "folder into a folder with a shorter path, then start the launcher from there.",
      "Le launcher ne peut pas ouvrir sa fenêtre et il n'y a pas encore de jeu à lancer. "
      "Décompressez tout le dossier dans un dossier au chemin plus court, puis lancez le "
      "launcher depuis celui-ci.",
      "Der Launcher kann sein Fenster nicht öffnen, und es gibt noch kein Spiel zum Starten. "
      "Entpacke den ganzen Ordner in einen Ordner mit kürzerem Pfad und starte den Launcher "
      "dann von dort.",
      "Il launcher non riesce ad aprire la sua finestra e non c'è ancora un gioco da avviare. "
      "Estrai l'intera cartella in una cartella con un percorso più corto, poi avvia il "
      "launcher da lì.",
      "El launcher no puede abrir su ventana y todavía no hay ningún juego que iniciar. "
      "Descomprime toda la carpeta en una carpeta con una ruta más corta y luego inicia el "
      "launcher desde allí."}},
    {{"err_thread", "The launcher couldn't start its work: press VERIFY",
      "Le launcher n'a pas pu se mettre au travail : appuyez sur VÉRIFIER",
      "Der Launcher konnte seine Arbeit nicht beginnen: Drück PRÜFEN",
      "Il launcher non è riuscito ad avviare il lavoro: premi VERIFICA",
      "El launcher no pudo empezar su trabajo: pulsa VERIFICAR"}},
    {{"err_download", "Download failed: %s", "Téléchargement impossible : %s",
      "Download fehlgeschlagen: %s", "Download non riuscito: %s", "Descarga fallida: %s"}},
    {{"err_github", "GitHub didn't answer (are you online?)",
      "GitHub n'a pas répondu (êtes-vous connecté ?)",
      "GitHub hat nicht geantwortet (bist du online?)", "GitHub non ha risposto (sei connesso?)",
      "GitHub no respondió (¿tienes conexión?)"}},
    {{"net_no_internet", "no internet access (WinHTTP %lu)", "pas d'accès à Internet (WinHTTP %lu)",
      "kein Internetzugang (WinHTTP %lu)", "nessun accesso a Internet (WinHTTP %lu)",
      "sin acceso a Internet (WinHTTP %lu)"}},
    {{"net_unreachable", "can't reach GitHub (%lu)", "impossible de joindre GitHub (%lu)",
      "GitHub nicht erreichbar (%lu)", "GitHub non raggiungibile (%lu)",
      "no se puede contactar con GitHub (%lu)"}},
    {{"net_offline", "can't reach GitHub (are you online? error %lu)",
      "impossible de joindre GitHub (êtes-vous connecté ? erreur %lu)",
      "GitHub nicht erreichbar (bist du online? Fehler %lu)",
      "GitHub non raggiungibile (sei connesso? errore %lu)",
      "no se puede contactar con GitHub (¿tienes conexión? error %lu)"}},
    {{"net_not_found", "not found on GitHub (is the repository public?)",
      "introuvable sur GitHub (le dépôt est-il public ?)",
      "auf GitHub nicht gefunden (ist das Repository öffentlich?)",
      "non trovato su GitHub (il repository è pubblico?)",
      "no encontrado en GitHub (¿el repositorio es público?)"}},
    {{"net_status", "GitHub answered %lu", "GitHub a répondu %lu", "GitHub antwortete %lu",
      "GitHub ha risposto %lu", "GitHub respondió %lu"}},
    {{"net_broke", "the download broke off (%lu)", "le téléchargement s'est interrompu (%lu)",
      "der Download brach ab (%lu)", "il download si è interrotto (%lu)",
      "la descarga se cortó (%lu)"}},
    {{"net_cut", "the download broke off (%lld of %lld bytes)",
      "le téléchargement s'est interrompu (%lld octets sur %lld)",
      "der Download brach ab (%lld von %lld Bytes)",
      "il download si è interrotto (%lld di %lld byte)",
      "la descarga se cortó (%lld de %lld bytes)"}},
    {{"net_too_big", "the download is too big", "le téléchargement est trop gros",
      "der Download ist zu groß", "il download è troppo grande",
      "la descarga es demasiado grande"}},
    {{"net_memory", "out of memory", "mémoire insuffisante", "nicht genug Arbeitsspeicher",
      "memoria esaurita", "memoria insuficiente"}},
    {{"net_disk", "couldn't write the download (disk full?)",
      "impossible d'écrire le téléchargement (disque plein ?)",
      "der Download konnte nicht gespeichert werden (Festplatte voll?)",
      "impossibile salvare il download (disco pieno?)",
      "no se pudo guardar la descarga (¿disco lleno?)"}},
    {{"net_bad_address", "bad address", "adresse invalide", "ungültige Adresse",
      "indirizzo non valido", "dirección no válida"}},
    {{"net_test_source", "can't reach GitHub (test source)",
      "impossible de joindre GitHub (source de test)", "GitHub nicht erreichbar (Testquelle)",
      "GitHub non raggiungibile (sorgente di prova)",
      "no se puede contactar con GitHub (fuente de prueba)"}},
    {{"net_version", "the %s version couldn't be read", "la version %s n'a pas pu être lue",
      "die Version %s konnte nicht gelesen werden", "impossibile leggere la versione %s",
      "no se pudo leer la versión %s"}},
    {{"net_version_github", "the %s version on GitHub couldn't be read",
      "la version %s sur GitHub n'a pas pu être lue",
      "die Version %s auf GitHub konnte nicht gelesen werden",
      "impossibile leggere la versione %s su GitHub", "no se pudo leer la versión %s en GitHub"}},
    {{"net_not_zip", "GitHub didn't send a zip file", "GitHub n'a pas envoyé de fichier zip",
      "GitHub hat keine ZIP-Datei geschickt", "GitHub non ha inviato un file zip",
      "GitHub no envió un archivo zip"}},
    {{"net_folder_error", "couldn't write to the update folder (%lu)",
      "impossible d'écrire dans le dossier update (%lu)",
      "in den Ordner update konnte nicht geschrieben werden (%lu)",
      "impossibile scrivere nella cartella update (%lu)",
      "no se pudo escribir en la carpeta update (%lu)"}},
    {{"net_folder", "couldn't write to the update folder",
      "impossible d'écrire dans le dossier update",
      "in den Ordner update konnte nicht geschrieben werden",
      "impossibile scrivere nella cartella update", "no se pudo escribir en la carpeta update"}},
    {{"net_path_long", "path too long", "chemin trop long", "Pfad zu lang", "percorso troppo lungo",
      "ruta demasiado larga"}},
    {{"net_rate_limit", "GitHub's limit of calls for this hour is used up",
      "la limite d'appels de GitHub pour cette heure est atteinte",
      "GitHubs Abruflimit für diese Stunde ist aufgebraucht",
      "il limite di richieste di GitHub per quest'ora è esaurito",
      "se agotó el límite de llamadas a GitHub de esta hora"}},
    {{"upd_refused", "The update %s holds something the launcher won't install: %s",
      "La mise à jour %s contient quelque chose que le launcher n'installera pas : %s",
      "Das Update %s enthält etwas, das der Launcher nicht installiert: %s",
      "L'aggiornamento %s contiene qualcosa che il launcher non installerà: %s",
      "La actualización %s contiene algo que el launcher no instalará: %s"}},
    {{"err_update_read", "The downloaded update couldn't be read (error %lu): press RETRY",
      "La mise à jour téléchargée n'a pas pu être lue (erreur %lu) : appuyez sur RÉESSAYER",
      "Das heruntergeladene Update konnte nicht gelesen werden (Fehler %lu): drück WIEDERHOLEN",
      "Impossibile leggere l'aggiornamento scaricato (errore %lu): premi RIPROVA",
      "No se pudo leer la actualización descargada (error %lu): pulsa REINTENTAR"}},
    {{"arc_name", "its name leads out of the project", "son nom mène hors du projet",
      "sein Name führt aus dem Projekt hinaus", "il suo nome porta fuori dal progetto",
      "su nombre lleva fuera del proyecto"}},
    {{"arc_special", "a device, a pipe or a socket", "un périphérique, un tube ou un socket",
      "ein Gerät, eine Pipe oder ein Socket", "un dispositivo, una pipe o un socket",
      "un dispositivo, una tubería o un socket"}},
    {{"arc_link_out", "a link that leads out of the project (to %s)",
      "un lien qui mène hors du projet (vers %s)",
      "ein Link, der aus dem Projekt hinausführt (nach %s)",
      "un collegamento che porta fuori dal progetto (a %s)",
      "un enlace que lleva fuera del proyecto (a %s)"}},
    {{"arc_link_chain", "a link whose way passes through another link (to %s)",
      "un lien dont le chemin passe par un autre lien (vers %s)",
      "ein Link, dessen Weg über einen anderen Link führt (nach %s)",
      "un collegamento il cui percorso passa per un altro collegamento (a %s)",
      "un enlace cuyo camino pasa por otro enlace (a %s)"}},
    {{"arc_under_link", "it would be written through a link", "il serait écrit à travers un lien",
      "es würde durch einen Link hindurch geschrieben",
      "verrebbe scritto attraverso un collegamento", "se escribiría a través de un enlace"}},
    {{"arc_too_big", "the update would unpack to more than 2 GB",
      "la mise à jour occuperait plus de 2 Go une fois décompressée",
      "das Update wäre entpackt größer als 2 GB", "l'aggiornamento decompresso supererebbe i 2 GB",
      "la actualización ocuparía más de 2 GB al descomprimirse"}},
    {{"arc_lies", "it holds more than its header says",
      "il contient plus que ce qu'annonce son en-tête", "es enthält mehr, als sein Kopf angibt",
      "contiene più di quanto dichiara la sua intestazione",
      "contiene más de lo que indica su cabecera"}},
    {{"arc_method", "it is packed in a way the launcher can't check",
      "il est compressé d'une façon que le launcher ne peut pas vérifier",
      "es ist auf eine Art gepackt, die der Launcher nicht prüfen kann",
      "è compresso in un modo che il launcher non può verificare",
      "está comprimido de una forma que el launcher no puede comprobar"}},
    {{"arc_headers", "its two headers don't agree", "ses deux en-têtes ne concordent pas",
      "seine beiden Köpfe stimmen nicht überein", "le sue due intestazioni non coincidono",
      "sus dos cabeceras no coinciden"}},
    {{"net_damaged", "the download was damaged", "le téléchargement était endommagé",
      "der Download war beschädigt", "il download era danneggiato", "la descarga estaba dañada"}},
    {{"net_refused", "the update holds something that won't be installed: %s",
      "la mise à jour contient quelque chose qui ne sera pas installé : %s",
      "das Update enthält etwas, das nicht installiert wird: %s",
      "l'aggiornamento contiene qualcosa che non verrà installato: %s",
      "la actualización contiene algo que no se instalará: %s"}},
    {{"news_limit", "GitHub's limit for this hour is used up: the news come back after %s",
      "Limite horaire de GitHub atteinte : les actualités reviennent après %s",
      "GitHubs Stundenlimit ist aufgebraucht: Neuigkeiten wieder ab %s",
      "Limite orario di GitHub esaurito: le novità tornano dopo le %s",
      "Límite por hora de GitHub agotado: las novedades vuelven después de las %s"}},
    {{"st_rom_drop",
      "Choose your Velmora ROM (European or American, .nds or .zip), or drop it on this window",
      "Choisissez votre ROM de Velmora (européenne ou américaine, .nds ou .zip) ou déposez-la sur "
      "cette fenêtre",
      "Wähle dein Velmora-ROM (europäisch oder amerikanisch, .nds oder .zip) oder zieh es auf "
      "dieses Fenster",
      "Scegli la tua ROM di Velmora (europea o americana, .nds o .zip) o trascinala su questa "
      "finestra",
      "Elige tu ROM de Velmora (europea o americana, .nds o .zip) o arrástrala a esta ventana"}},
    {{"picker_open", "The file window is open", "La fenêtre de choix de fichier est ouverte",
      "Das Dateifenster ist geöffnet", "La finestra di scelta file è aperta",
      "La ventana de archivos está abierta"}},
    {{"menu_add", "Add to the applications menu", "Ajouter au menu des applications",
      "Zum Anwendungsmenü hinzufügen", "Aggiungi al menu delle applicazioni",
      "Añadir al menú de aplicaciones"}},
    {{"menu_remove", "Remove from the applications menu", "Retirer du menu des applications",
      "Aus dem Anwendungsmenü entfernen", "Rimuovi dal menu delle applicazioni",
      "Quitar del menú de aplicaciones"}},
    {{"err_menu", "Couldn't change the launcher's entry in the applications menu",
      "Impossible de modifier l'entrée du launcher dans le menu des applications",
      "Der Eintrag des Launchers im Anwendungsmenü konnte nicht geändert werden",
      "Impossibile modificare la voce del launcher nel menu delle applicazioni",
      "No se pudo cambiar la entrada del launcher en el menú de aplicaciones"}},
    {{"rom_not_ds", "%s isn't a DS ROM (its header doesn't check out)",
      "%s n'est pas une ROM DS (son en-tête ne correspond pas)",
      "%s ist kein DS-ROM (sein Header stimmt nicht)",
      "%s non è una ROM DS (la sua intestazione non torna)",
      "%s no es una ROM de DS (su cabecera no cuadra)"}},
    {{"rom_cut_short", "%s is cut short: it holds less than its header says (copy it again)",
      "%s est incomplète : elle contient moins que ce qu'annonce son en-tête (copiez-la à nouveau)",
      "%s ist unvollständig: Es enthält weniger, als sein Header angibt (kopiere es erneut)",
      "%s è incompleta: contiene meno di quanto dichiara la sua intestazione (copiala di nuovo)",
      "%s está incompleta: contiene menos de lo que indica su cabecera (cópiala de nuevo)"}},
    {{"rom_zip_no_nds", "%s holds no DS ROM (no .nds file inside)",
      "%s ne contient pas de ROM DS (aucun fichier .nds dedans)",
      "%s enthält kein DS-ROM (keine .nds-Datei darin)",
      "%s non contiene una ROM DS (nessun file .nds all'interno)",
      "%s no contiene ninguna ROM de DS (ningún archivo .nds dentro)"}},
    {{"rom_copy_named", "Copying your ROM: %s…", "Copie de votre ROM : %s…",
      "Dein ROM wird kopiert: %s…", "Copia della tua ROM: %s…", "Copiando tu ROM: %s…"}},
    {{"rom_copy_entry", "Copying your ROM: %s, %s in the zip…",
      "Copie de votre ROM : %s, %s dans le zip…", "Dein ROM wird kopiert: %s, %s im ZIP…",
      "Copia della tua ROM: %s, %s nello zip…", "Copiando tu ROM: %s, %s del zip…"}},
    {{"log_row", "The launcher's log: its folder", "Le journal du launcher : son dossier",
      "Protokoll des Launchers: sein Ordner", "Il registro del launcher: la sua cartella",
      "El registro del launcher: su carpeta"}},
    {{"err_open", "Couldn't open %s: the system has no program for it",
      "Impossible d'ouvrir %s : le système n'a pas de programme pour cela",
      "%s konnte nicht geöffnet werden: Das System hat kein Programm dafür",
      "Impossibile aprire %s: il sistema non ha un programma per farlo",
      "No se pudo abrir %s: el sistema no tiene ningún programa para ello"}},
    {{"Checking the ROM", "Checking the ROM", "Vérification de la ROM", "ROM wird geprüft",
      "Controllo della ROM", "Comprobando la ROM"}},
    {{"Checking your ROM", "Checking your ROM", "Vérification de votre ROM",
      "Dein ROM wird geprüft", "Controllo della tua ROM", "Comprobando tu ROM"}},
    {{"Extracting the game's code", "Extracting the game's code", "Extraction du code du jeu",
      "Spielcode wird extrahiert", "Estrazione del codice del gioco",
      "Extrayendo el código del juego"}},
    {{"Recompiling it to C (about a minute)", "Recompiling it to C (about a minute)",
      "Recompilation en C (environ une minute)", "Wird in C neu kompiliert (etwa eine Minute)",
      "Ricompilazione in C (circa un minuto)", "Recompilando a C (cerca de un minuto)"}},
    {{"Compiling (the first time takes a while; later builds only redo what changed)",
      "Compiling (the first time takes a while; later builds only redo what changed)",
      "Compilation (la première fois prend du temps ; ensuite, seul ce qui a changé est refait)",
      "Kompilieren (beim ersten Mal dauert es etwas; danach wird nur Geändertes neu gebaut)",
      "Compilazione (la prima volta ci vuole un po'; poi si rifà solo ciò che è cambiato)",
      "Compilando (la primera vez tarda un rato; después solo se rehace lo que cambió)"}},
    {{"Putting the game folder together", "Putting the game folder together",
      "Assemblage du dossier du jeu", "Spielordner wird zusammengestellt",
      "Preparazione della cartella del gioco", "Montando la carpeta del juego"}},
    {{"Installing the build tools (MSYS2, one time)",
      "Installing the build tools (MSYS2, one time)",
      "Installation des outils de compilation (MSYS2, une seule fois)",
      "Build-Werkzeuge werden installiert (MSYS2, nur einmal)",
      "Installazione degli strumenti di compilazione (MSYS2, una sola volta)",
      "Instalando las herramientas de compilación (MSYS2, solo una vez)"}},
    {{"Checking the build tools", "Checking the build tools",
      "Vérification des outils de compilation", "Build-Werkzeuge werden geprüft",
      "Controllo degli strumenti di compilazione", "Comprobando las herramientas de compilación"}},
    {{"Checking the build tools (the first time may download some)",
      "Checking the build tools (the first time may download some)",
      "Vérification des outils de compilation (la première fois, certains peuvent être "
      "téléchargés)",
      "Build-Werkzeuge werden geprüft (beim ersten Mal werden eventuell welche heruntergeladen)",
      "Controllo degli strumenti di compilazione (la prima volta potrebbe scaricarne alcuni)",
      "Comprobando las herramientas de compilación (la primera vez puede descargar algunas)"}},
    {{"Done", "Done", "Terminé", "Fertig", "Fatto", "Listo"}},
};

// T takes its size from its initialiser, while tr_key and tr_has check their row against TR_ROWS.
// The two must agree: with TR_ROWS too large those functions would read past the end of the table,
// and with it too small the last rows would be out of their reach. Adding or removing a row
// therefore means changing TR_ROWS too, or the build stops here. lookup doesn't depend on the
// constant, as it walks the array itself.
static_assert(sizeof T / sizeof T[0] == TR_ROWS, "the text table must hold every row");

// The worker thread formats its lines with tr while the main thread may change the
// language; a relaxed atomic is enough since only the single value matters.
static std::atomic<int> g_lang{LANG_ENGLISH};

// The gate for language numbers that come from a caller. tr_in, tr_set_language and tr_has go
// through it before a number can become a column index, so lookup itself does no range check.
// Number 0 has to be refused as well as the ones past the end, because column 0 holds the key and
// would otherwise be shown as if it were a translation.
static int valid_language(int language) {
    // This relies on the language constants being consecutive, with English first and Spanish
    // last. A language added after Spanish needs this upper bound moved, along with a wider cell
    // array, a new entry in NOTES_LANG and LANG_NAMES, and a new end for the loop in
    // tr_language_of_locale.
    return language >= LANG_ENGLISH && language <= LANG_SPANISH;
}

// Finds the row by its key, then picks the cell in three steps: the wanted language, else English,
// else the key as given. `language` must already be between 1 and 5, which tr and tr_in each
// ensure in their own way. The result is not a copy. It points to a string literal that lasts for
// the whole run and must not be freed or changed, or, for an unknown key, to the caller's own
// text, which lives only as long as the caller keeps it.
static const char *lookup(const char *key, int language) {
    // A null key comes back as null, because strcmp may not be given one. Callers that might pass
    // null must therefore be ready to get null back before they print or format the result.
    if (!key) return key;
    // A plain scan from the top, so the rows can stand in any order and nothing has to be built
    // before the first call. The first row with the key decides: if a key were entered twice, the
    // later row would never be shown, though tr_key and tr_has would still see it by its number.
    for (const text_row &row : T) {
        // The whole key must match, byte for byte and with the same case: "Done" finds its row,
        // "done" doesn't. The build steps need this, since "Checking the build tools" is also the
        // beginning of a longer key with its own translation, and a match on the beginning alone
        // could pick the wrong one of the two.
        if (std::strcmp(row.cell[0], key) != 0) continue;
        // The language number is the column number with no shift, since column 0 is taken by the
        // key. For "play" and language 3 this reads "SPIELEN".
        const char *text = row.cell[language];
        // Null covers a row with fewer cells than languages, and the test of the first byte covers
        // a cell left as an empty string. The null test has to come first, as the second one reads
        // through the pointer.
        if (text && text[0]) return text;
        // An untranslated text appears in English rather than as a blank or a bare key. This cell
        // is returned without a test, so a row without English text would hand null or an empty
        // string to the caller. When the wanted language is already English, this simply returns
        // the same cell again.
        return row.cell[LANG_ENGLISH];
    }
    // An unknown key is returned as it came. That suits the build script's progress lines: a step
    // sentence without a row is still shown, in the words the script used. It also means that a
    // mistyped key fails without any error and appears on screen as the key, for example
    // "st_raedy".
    return key;
}

// Gives the text for a key in the current language. The language is read once per call and passed
// on by value, so one lookup can't mix two languages even if the setting changes meanwhile. Two
// calls in a row can still differ, so a line put together from several tr results may straddle a
// change. A text already fetched stays valid after the change but keeps its old language, so it
// has to be fetched again to follow the new one.
const char *tr(const char *key) {
    // No range check is needed here: the variable starts as English, and tr_set_language, the one
    // place that writes it, stores nothing but valid numbers. Any new code that writes g_lang must
    // keep to that, or lookup would index outside the row. Relaxed order is enough because the
    // table is constant, so no other data has to become visible together with the number.
    return lookup(key, g_lang.load(std::memory_order_relaxed));
}

// Gives the text in a language chosen by the caller, without touching the current one, so text in
// another language can be fetched while other threads go on using tr. With the key "lang_name" it
// gives a language's name in that language: number 3 gives "Deutsch" whatever the current language
// is.
const char *tr_in(const char *key, int language) {
    // The number comes straight from the caller, so it is checked here, unlike in tr. A bad one
    // counts as English: "play" with language 9 gives "PLAY", and so does language 0, which would
    // otherwise give the key "play".
    return lookup(key, valid_language(language) ? language : LANG_ENGLISH);
}

// Sets the language for later tr calls on all threads. It keeps no record of the old value and
// tells nobody of the change, so text that is already on display has to be fetched again by its
// owner. tr_in is unaffected, as it never reads this setting.
void tr_set_language(int language) {
    // An invalid number is replaced by English before it is stored, not when it is read. This
    // keeps the variable valid at every moment, including for a worker thread that reads it in the
    // middle of a change. The caller isn't told of the replacement: a bad number sets English and
    // doesn't keep the previous language.
    g_lang.store(valid_language(language) ? language : LANG_ENGLISH, std::memory_order_relaxed);
}

// Reduces a locale name to its two-letter language code and looks that up in NOTES_LANG. Region,
// encoding and modifier are ignored, so "fr_CA.UTF-8" and "fr" both give French. There is no error
// value: a null, empty, malformed or unsupported name gives English, and a caller can't tell these
// from a real English locale. The result is always a valid language number and can go straight to
// tr_set_language, which this function doesn't call itself.
int tr_language_of_locale(const char *locale) {
    // Null is accepted so that the result of getenv, which is null for an unset variable, can be
    // passed in directly. The lines below read through the pointer without another test.
    if (!locale) return LANG_ENGLISH;
    // Three zero bytes, so that the code ends in a NUL whatever the loop below copies. They also
    // mark a name that is too short: code[1] stays 0 unless a second letter was really there, and
    // the test of the next character relies on that.
    char code[3] = {0, 0, 0};
    // Copies at most two characters and stops at the end of a shorter name, so nothing past its
    // NUL is read. Only A to Z are lowered, by arithmetic rather than tolower, so the result
    // doesn't depend on the C locale in force. "IT" becomes "it", while a digit or a byte of a
    // UTF-8 letter passes unchanged and later matches no code.
    for (int i = 0; i < 2 && locale[i]; ++i)
        code[i] = locale[i] >= 'A' && locale[i] <= 'Z' ? char(locale[i] - 'A' + 'a') : locale[i];
    // "de", "de_DE", "de-AT", "de.UTF-8", "de@euro"; never "den" or "C"
    const char after = code[1] ? locale[2] : 'x';
    // The third character must end the name or start a region, encoding or modifier. Without this
    // test "den" would be cut to "de" and taken for German. For names of fewer than two characters
    // `after` is 'x', which is refused here: "C" and "" both end in English, and locale[2], which
    // could lie past their end, is never read. With "de" the third character is the NUL, which is
    // accepted.
    if (after != 0 && after != '_' && after != '-' && after != '.' && after != '@')
        return LANG_ENGLISH;
    // Compares the lowered code with the entries for French to Spanish. English needs no
    // comparison, as it is the answer when nothing matches. "de_DE" gives the code "de", fails
    // against "fr", matches at index 3 and returns 3, which is the German column of the table. An
    // entry can only match if it is exactly two characters long, without capitals.
    for (int lang = LANG_FRENCH; lang <= LANG_SPANISH; ++lang)
        if (std::strcmp(code, NOTES_LANG[lang]) == 0) return lang;
    // Reached by well-formed names of other languages, such as "pt_BR", and by English ones such
    // as "en_US".
    return LANG_ENGLISH;
}

// Gives the key of a row by its position, so that a caller can go through the table without
// knowing its keys. Positions follow the order of the rows and shift when one is inserted, so they
// suit a walk through the table but shouldn't be stored. The pointer is to constant text and isn't
// the caller's to free.
const char *tr_key(int row) {
    // The bounds are tested before the table is touched, and a row outside them gives null. A
    // caller can therefore count up from 0 until null comes back: row 0 gives "news", row 4 gives
    // "play", and row TR_ROWS ends the walk.
    return row >= 0 && row < TR_ROWS ? T[row].cell[0] : nullptr;
}

// Tells whether a row has its own text in a language, with no fallback. tr and tr_in can't answer
// this, since they cover a gap with the English text. Used together with tr_key, it lets a caller
// list the keys that still lack a translation.
int tr_has(int row, int language) {
    // Row and language are both checked before they index the table, and a bad one gives 0, the
    // same answer as a missing text. Language 0 is refused too; without that, the key in column 0
    // would count as a translation and the answer would be 1 for a language that doesn't exist.
    if (row < 0 || row >= TR_ROWS || !valid_language(language)) return 0;
    // Reads the cell directly and not through lookup, which would replace a missing text with
    // English and so hide the very gap being asked about.
    const char *text = T[row].cell[language];
    // This is the same test lookup uses before it falls back, and the two should stay alike: 0 for
    // a valid row and language then means that tr_in would show the English cell instead. It says
    // only that some text is there. A translation that equals the English one, such as "Volume" in
    // French, still gives 1.
    return text && text[0] ? 1 : 0;
}
