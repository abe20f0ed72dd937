//! The velmora desktop application.

use velmora_engine::Engine;
use velmora_model::Project;
use velmora_playback::Transport;
use velmora_ui_egui::MainWindow;

/// The plug-ins found among the given file names, in every format.
fn plugins(files: &[&str]) -> Vec<String> {
    let mut found = velmora_clap_host::scan(files);
    found.extend(velmora_vst3_host::scan(files));
    found.extend(velmora_au_host::scan(files));
    found
        .into_iter()
        .map(|plugin| format!("{} ({})", plugin.name, plugin.format))
        .collect()
}

fn main() {
    let window = MainWindow::new(Transport::new(Engine::new(Project::new("untitled"))));
    println!("{}", window.title());
    for plugin in plugins(&["reverb.clap", "delay.vst3", "chorus.component"]) {
        println!("plug-in: {plugin}");
    }
}

#[cfg(test)]
mod tests {
    use super::plugins;

    #[test]
    fn lists_plugins_of_every_format() {
        assert_eq!(
            plugins(&["a.clap", "b.vst3", "c.component"]),
            ["a (CLAP)", "b (VST3)", "c (AU)"]
        );
    }
}
